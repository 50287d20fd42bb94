// The natives of com.vexmar.base.platform.MemoryMappedFile: whole files mapped into memory for
// Java, which reads them through direct buffers. Failures are the handle 0, never an exception;
// that handle reads as no memory and cannot be unmapped, so a caller that missed the failure
// does not end the JVM.

#include "MemoryMapping.h"

#include "base/platform/JavaHandles.h"
#include "base/platform/JavaStringChars.h"
#include "base/platform/QuietJniCall.h"

#include <jni.h>

using base::platform::guardQuietJniCall;
using base::platform::JavaUtf8String;
using base::platform::MemoryMapping;
using base::platform::toJavaHandle;
using base::platform::useJavaHandle;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_MemoryMappedFile_mapFile(JNIEnv* env, jclass, jstring javaPath,
                                                                              jboolean writable) {
    return guardQuietJniCall(env, jlong(0), [&] {
        JavaUtf8String const path(env, javaPath);  // a path with U+0000 is refused, not cut short
        return toJavaHandle(base::platform::mapWholeFile(path.getUtf8(), writable == JNI_TRUE));
    });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_MemoryMappedFile_getAddress(JNIEnv*, jclass, jlong mapping) {
    return useJavaHandle<MemoryMapping>(mapping, jlong(0),
                                        [](MemoryMapping& m) { return toJavaHandle(m.mMappedAddress); });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_MemoryMappedFile_getLength(JNIEnv*, jclass, jlong mapping) {
    return useJavaHandle<MemoryMapping>(mapping, jlong(0), [](MemoryMapping& m) { return jlong(m.mMappedLength); });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_MemoryMappedFile_unmap(JNIEnv*, jclass, jlong mapping) {
    return useJavaHandle<MemoryMapping>(mapping, jboolean(JNI_FALSE), [](MemoryMapping& m) {
        return base::platform::unmapWholeFile(&m) ? jboolean(JNI_TRUE) : jboolean(JNI_FALSE);
    });
}

}  // extern "C"
