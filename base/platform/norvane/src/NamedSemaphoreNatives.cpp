// The natives of com.vexmar.base.platform.NamedSemaphore: the core's named semaphores for Java,
// which holds each as the address of its Semaphore. Waiting failures and creation failures are
// java.io.IOException with the core's message; a release past the count's maximum is
// java.lang.IllegalStateException.

#include "base/core/IOException.h"
#include "base/core/Semaphore.h"
#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaHandles.h"
#include "base/platform/JavaStringChars.h"
#include "base/platform/JavaStrings.h"

#include <jni.h>

using base::core::Semaphore;
using base::platform::fromJavaHandle;
using base::platform::guardJniCall;
using base::platform::JavaThrowable;
using base::platform::requireJavaHandle;
using base::platform::toJavaHandle;
using base::platform::useJavaHandle;

namespace {

jboolean toJava(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

}  // namespace

// The handle 0 (what a failed create leaves in a caller that missed its exception) has no name,
// is never acquired and takes no release; only a wait without timeout, which has no answer for
// it, raises IllegalArgumentException.
extern "C" {

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_NamedSemaphore_createServerNative(JNIEnv* env, jclass,
                                                                                       jint initialCount) {
    return guardJniCall(env, jlong(0), [&] { return toJavaHandle(Semaphore::createNamedServer(initialCount)); });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_NamedSemaphore_createClientNative(JNIEnv* env, jclass,
                                                                                       jstring javaName) {
    return guardJniCall(env, jlong(0), [&] {
        base::platform::JavaStringChars const name(env, javaName);  // a name with U+0000 is refused
        return toJavaHandle(Semaphore::createNamedClient(name.getText()));
    });
}

JNIEXPORT jstring JNICALL Java_com_vexmar_base_platform_NamedSemaphore_getName(JNIEnv* env, jclass, jlong handle) {
    return guardJniCall(env, static_cast<jstring>(nullptr), [&] {
        return useJavaHandle<Semaphore>(handle, static_cast<jstring>(nullptr), [&](Semaphore& semaphore) {
            return base::platform::newJavaString(env, semaphore.getName());
        });
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_NamedSemaphore_dispose(JNIEnv*, jclass, jlong handle) {
    delete fromJavaHandle<Semaphore>(handle);  // a server also removes its name and marker
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_NamedSemaphore_aquire(JNIEnv* env, jclass, jlong handle) {
    guardJniCall(env, [&] { requireJavaHandle<Semaphore>(handle, "Semaphore").acquire(); });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_NamedSemaphore_tryAquire(JNIEnv* env, jclass, jlong handle) {
    return guardJniCall(env, jboolean(JNI_FALSE), [&] {
        return toJava(
            useJavaHandle<Semaphore>(handle, false, [](Semaphore& semaphore) { return semaphore.tryAcquire(); }));
    });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_NamedSemaphore_timedAquire(JNIEnv* env, jclass, jlong handle,
                                                                                   jdouble seconds) {
    // The core bounds the wait: a negative or NaN timeout makes one attempt, a huge one is capped.
    return guardJniCall(env, jboolean(JNI_FALSE), [&] {
        return toJava(useJavaHandle<Semaphore>(handle, false,
                                               [&](Semaphore& semaphore) { return semaphore.tryAcquire(seconds); }));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_NamedSemaphore_release(JNIEnv* env, jclass, jlong handle,
                                                                           jint count) {
    guardJniCall(env, [&] {
        useJavaHandle<Semaphore>(handle, [&](Semaphore& semaphore) {
            try {
                semaphore.release(count);
            } catch (base::core::IOException const& e) {
                // release declares no checked exception: a count at its maximum is the
                // semaphore's state, not a failure of input or output.
                throw JavaThrowable{"java/lang/IllegalStateException", e.getMessage()};
            }
        });
    });
}

}  // extern "C"
