// The natives of com.vexmar.base.platform.NativeMemoryBlock: zero-filled heap blocks and direct
// buffers over native memory that the buffer does not own. Failures are 0 or null.

#include "base/platform/JavaHandles.h"

#include <jni.h>

#include <cstdlib>
#include <limits>

using base::platform::fromJavaHandle;
using base::platform::toJavaHandle;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_NativeMemoryBlock_allocateMemory(JNIEnv*, jclass, jint size) {
    if (size < 0)
        return 0;
    return toJavaHandle(calloc(static_cast<size_t>(size), 1));
}

JNIEXPORT jobject JNICALL Java_com_vexmar_base_platform_NativeMemoryBlock_allocateByteBuffer(JNIEnv* env, jclass,
                                                                                            jlong address,
                                                                                            jlong capacity) {
    // A buffer's capacity is a Java int: a larger one would reach Java truncated. The address 0
    // is a failed allocateMemory or mapping: a buffer over it would end the JVM at its first access.
    if (address == 0 || capacity < 0 || capacity > std::numeric_limits<jint>::max())
        return nullptr;
    return env->NewDirectByteBuffer(fromJavaHandle<void>(address), capacity);
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_NativeMemoryBlock_free(JNIEnv*, jclass, jlong address) {
    free(fromJavaHandle<void>(address));
}

}  // extern "C"
