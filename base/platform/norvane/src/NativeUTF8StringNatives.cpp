// The natives of com.vexmar.base.platform.NativeUTF8String: UTF-8 bytes copied into native
// memory (the length stays on the Java side) and their byte-wise order. No Java exception
// except for a null array.

#include "Utf8Order.h"

#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaHandles.h"

#include <jni.h>

#include <cstdlib>

using base::platform::fromJavaHandle;
using base::platform::JavaNativeBytes;
using base::platform::javaNativeBytes;
using base::platform::toJavaHandle;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_NativeUTF8String_create(JNIEnv* env, jclass, jbyteArray bytes) {
    if (!bytes) {
        base::platform::throwJavaException(env, "java/lang/NullPointerException",
                                           base::core::String("UTF-8 byte array is null"));
        return 0;
    }
    jsize const length = env->GetArrayLength(bytes);
    auto* const block = static_cast<jbyte*>(malloc(static_cast<size_t>(length)));
    if (!block)
        return 0;
    // Copied straight into the block: the Java array is neither pinned nor written back.
    env->GetByteArrayRegion(bytes, 0, length, block);
    return toJavaHandle(block);
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_NativeUTF8String_dispose(JNIEnv*, jclass, jlong block) {
    free(fromJavaHandle<void>(block));
}

// The block 0 (a create that ran out of memory) holds no bytes: it orders as the empty text.
JNIEXPORT jint JNICALL Java_com_vexmar_base_platform_NativeUTF8String_compare(JNIEnv*, jclass, jlong a, jint lengthA,
                                                                              jlong b, jint lengthB) {
    JavaNativeBytes const textA = javaNativeBytes(a, lengthA), textB = javaNativeBytes(b, lengthB);
    return base::platform::compareUtf8(textA.data, textA.length, textB.data, textB.length);
}

JNIEXPORT jint JNICALL Java_com_vexmar_base_platform_NativeUTF8String_compareIgnoreCase(JNIEnv*, jclass, jlong a,
                                                                                        jint lengthA, jlong b,
                                                                                        jint lengthB) {
    JavaNativeBytes const textA = javaNativeBytes(a, lengthA), textB = javaNativeBytes(b, lengthB);
    return base::platform::compareUtf8IgnoreCase(textA.data, textA.length, textB.data, textB.length);
}

}  // extern "C"
