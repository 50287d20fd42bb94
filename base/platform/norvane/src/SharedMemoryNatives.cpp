// The natives of com.vexmar.base.platform.SharedMemory: the core's System V shared memory for
// Java, which holds each block as the address of its SharedMemory. A block that cannot be made
// is logged and reported as the handle 0, without a Java exception.

#include "base/core/IOException.h"
#include "base/core/Log.h"
#include "base/core/SharedMemory.h"
#include "base/core/StringBuilder.h"
#include "base/platform/JavaHandles.h"
#include "base/platform/JavaStringChars.h"
#include "base/platform/JavaStrings.h"
#include "base/platform/QuietJniCall.h"

#include <jni.h>

using base::core::SharedMemory;
using base::platform::guardJniCall;
using base::platform::toJavaHandle;
using base::platform::useJavaHandle;

namespace {

// The handle of what `create` makes, or 0 with the reason logged.
template <class Create>
jlong createLoggingFailure(JNIEnv* env, jlong size, Create&& create) {
    return base::platform::guardQuietJniCall(env, jlong(0), [&] {
        try {
            if (size < 0)
                throw base::core::IOException(base::core::StringBuilder() + "Negative shared memory size: "
                                              + static_cast<long>(size));
            return toJavaHandle(create());
        } catch (base::core::IOException const& e) {
            base::core::log(base::core::String(), base::core::error, e.getMessage());
            throw;
        }
    });
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_SharedMemory_createServerNative(JNIEnv* env, jclass,
                                                                                     jlong size) {
    return createLoggingFailure(env, size, [&] { return SharedMemory::createServer(static_cast<size_t>(size)); });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_SharedMemory_createClientNative(JNIEnv* env, jclass,
                                                                                     jstring javaName, jlong size) {
    return createLoggingFailure(env, size, [&] {
        base::platform::JavaStringChars const name(env, javaName);
        return SharedMemory::createClient(name.getText(), static_cast<size_t>(size));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_SharedMemory_destroy(JNIEnv*, jclass, jlong handle) {
    // Detaches and deletes at once, whatever the reference count.
    useJavaHandle<SharedMemory>(handle, [](SharedMemory& memory) { memory.doDeleteObject(); });
}

// The handle 0 (a failed create, which raises nothing in Java) has no address and no name.
JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_SharedMemory_getSharedMemoryAddress(JNIEnv*, jclass,
                                                                                         jlong handle) {
    return useJavaHandle<SharedMemory>(handle, jlong(0),
                                       [](SharedMemory& memory) { return toJavaHandle(memory.getAddress()); });
}

JNIEXPORT jstring JNICALL Java_com_vexmar_base_platform_SharedMemory_getSharedMemoryName(JNIEnv* env, jclass,
                                                                                        jlong handle) {
    return guardJniCall(env, static_cast<jstring>(nullptr), [&] {
        return useJavaHandle<SharedMemory>(handle, static_cast<jstring>(nullptr), [&](SharedMemory& memory) {
            return base::platform::newJavaString(env, memory.getSegmentName());
        });
    });
}

}  // extern "C"
