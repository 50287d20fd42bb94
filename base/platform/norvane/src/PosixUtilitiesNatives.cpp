// The natives of com.vexmar.base.platform.PosixUtilities: this process's POSIX resource folder
// and the clean-up of a finished process's folder. A failure of the file system is
// java.io.IOException with the core's message.

#include "base/core/PosixResources.h"
#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStringChars.h"
#include "base/platform/JavaStrings.h"

#include <jni.h>

using base::platform::guardJniCall;
using base::platform::JavaStringChars;

extern "C" {

JNIEXPORT jstring JNICALL Java_com_vexmar_base_platform_PosixUtilities_initPosixResourceManagementNative(
    JNIEnv* env, jclass, jstring javaId) {
    return guardJniCall(env, static_cast<jstring>(nullptr), [&] {
        JavaStringChars const id(env, javaId);
        return base::platform::newJavaString(env, base::core::initPosixResourceManagement(id.getText()));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_PosixUtilities_cleanUpSharedPosixResourcesNative(JNIEnv* env,
                                                                                                    jclass,
                                                                                                    jstring javaFolder) {
    guardJniCall(env, [&] {
        JavaStringChars const folder(env, javaFolder);
        base::core::cleanUpSharedPosixResources(folder.getText());
    });
}

}  // extern "C"
