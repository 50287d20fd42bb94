// The natives of com.vexmar.base.platform.NativeSearchTerm: a term with its two case forms,
// matched whole, however long, against raw UTF-8 memory. No Java exception except for a null
// string: a term that cannot be made (U+0000 in it, no memory) is the handle 0, which every
// search treats as finding nothing.

#include "SearchTerm.h"

#include "base/platform/JavaHandles.h"
#include "base/platform/JavaStringChars.h"
#include "base/platform/QuietJniCall.h"

#include <jni.h>

#include <string_view>

using base::platform::fromJavaHandle;
using base::platform::JavaUtf8String;
using base::platform::SearchTerm;
using base::platform::toJavaHandle;
using base::platform::useJavaHandle;

namespace {

std::string_view bytesOf(JavaUtf8String const& text) { return std::string_view(text.getUtf8()); }

jboolean toJava(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// Runs one search; the term 0 (one that could not be made) finds nothing, and the address 0 (a
// failed allocation or mapping) holds no bytes.
template <class Search>
jboolean search(jlong term, jlong data, jint length, Search&& run) {
    base::platform::JavaNativeBytes const bytes = base::platform::javaNativeBytes(data, length);
    return toJava(useJavaHandle<SearchTerm const>(term, false, [&](SearchTerm const& t) { return run(t, bytes); }));
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_NativeSearchTerm_create(JNIEnv* env, jclass, jstring javaTerm,
                                                                             jstring javaFirstCase,
                                                                             jstring javaSecondCase) {
    return base::platform::guardQuietJniCall(env, jlong(0), [&] {
        // The term's length is that of its standard UTF-8 bytes, the bytes that are compared.
        JavaUtf8String const term(env, javaTerm);
        JavaUtf8String const firstCase(env, javaFirstCase);
        JavaUtf8String const secondCase(env, javaSecondCase);
        return toJavaHandle(new SearchTerm(bytesOf(term), bytesOf(firstCase), bytesOf(secondCase)));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_NativeSearchTerm_dispose(JNIEnv*, jclass, jlong handle) {
    delete fromJavaHandle<SearchTerm const>(handle);
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_NativeSearchTerm_isContainedIn(JNIEnv*, jclass, jlong handle,
                                                                                       jlong data, jint length) {
    return search(handle, data, length, [](SearchTerm const& term, base::platform::JavaNativeBytes bytes) {
        return term.isContainedIn(bytes.data, bytes.length);
    });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_NativeSearchTerm_isContainedInIgnoreCase(JNIEnv*, jclass,
                                                                                                 jlong handle,
                                                                                                 jlong data,
                                                                                                 jint length) {
    return search(handle, data, length, [](SearchTerm const& term, base::platform::JavaNativeBytes bytes) {
        return term.isContainedInIgnoreCase(bytes.data, bytes.length);
    });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_NativeSearchTerm_isContainedAsWordIn(JNIEnv*, jclass,
                                                                                             jlong handle, jlong data,
                                                                                             jint length) {
    return search(handle, data, length, [](SearchTerm const& term, base::platform::JavaNativeBytes bytes) {
        return term.isContainedAsWordIn(bytes.data, bytes.length);
    });
}

}  // extern "C"
