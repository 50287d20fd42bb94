/*
 * Makes a core String into a Java string through its UTF-16 code units, which NewString takes
 * unchanged.
 */
#include "base/platform/JavaStrings.h"

#include <string>

namespace base::platform {

jstring newJavaString(JNIEnv* env, base::core::String const& text) {
    std::u16string const units = text.getUTF16LEString();
    return env->NewString(reinterpret_cast<jchar const*>(units.data()), static_cast<jsize>(units.size()));
}

}  // namespace base::platform
