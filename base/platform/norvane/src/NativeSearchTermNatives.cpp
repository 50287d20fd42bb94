// The natives of com.vexmar.base.platform.NativeSearchTerm: a term with its two case forms,
// matched against raw UTF-8 memory. No Java exception except for a null string: a term that
// cannot be made (U+0000 in it, no memory) is the handle 0, which every search treats as
// finding nothing.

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

namespace {

std::string_view bytesOf(JavaUtf8String const& text) { return std::string_view(text.getUtf8()); }

SearchTerm const* termOf(jlong handle) { return fromJavaHandle<SearchTerm const>(handle); }

uint8_t const* dataAt(jlong address) { return fromJavaHandle<uint8_t const>(address); }

jboolean toJava(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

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
    delete termOf(handle);
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_NativeSearchTerm_isContainedIn(JNIEnv*, jclass, jlong handle,
                                                                                       jlong data, jint length) {
    SearchTerm const* const term = termOf(handle);
    return toJava(term && term->isContainedIn(dataAt(data), length));
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_NativeSearchTerm_isContainedInIgnoreCase(JNIEnv*, jclass,
                                                                                                 jlong handle,
                                                                                                 jlong data,
                                                                                                 jint length) {
    SearchTerm const* const term = termOf(handle);
    return toJava(term && term->isContainedInIgnoreCase(dataAt(data), length));
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_NativeSearchTerm_isContainedAsWordIn(JNIEnv*, jclass,
                                                                                             jlong handle, jlong data,
                                                                                             jint length) {
    SearchTerm const* const term = termOf(handle);
    return toJava(term && term->isContainedAsWordIn(dataAt(data), length));
}

}  // extern "C"
