// The natives of com.vexmar.base.platform.Platform: machine and process queries, the idle I/O
// class for background threads, and the Linux bodies of queries that only Windows answers.

#include "ProcessorFeatures.h"

#include "base/core/Assertions.h"
#include "base/core/Clock.h"
#include "base/core/IOPriority.h"
#include "base/core/Log.h"
#include "base/platform/QuietJniCall.h"

#include <jni.h>

using base::platform::guardQuietJniCall;

extern "C" {

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_Platform_simulateCrashInNativeCode(JNIEnv* env, jclass) {
    guardQuietJniCall(env, [] {
        base::core::log(base::core::String(), base::core::warning, base::core::String("Trying to crash"));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_Platform_initThreadForBackgroundIONative(JNIEnv* env, jclass) {
    // A refusal is logged by the core; the thread keeps its I/O class.
    guardQuietJniCall(env, [] { base::core::setIOPriority(base::core::IOPriorityClass::IDLE, 0, true, true); });
}

JNIEXPORT jstring JNICALL Java_com_vexmar_base_platform_Platform_getNativeComputerName(JNIEnv*, jclass) {
    base::core::abort(base::core::String("Illegal state: Should not be called"), __FILE__, __LINE__);
}

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_Platform_getProcessMemoryUsage(JNIEnv*, jclass) { return 0; }

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_Platform_supportsWindowsDpiAwareFunctionality(JNIEnv*,
                                                                                                      jclass) {
    return JNI_FALSE;
}

JNIEXPORT jlong JNICALL Java_com_vexmar_base_platform_Platform_getHighResolutionClockTimeNanos(JNIEnv*, jclass) {
    return base::core::getHighResolutionClockTimeNanos(true);
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_Platform_hasAVX2(JNIEnv*, jclass) {
    return base::platform::getProcessorFeatures().avx2 ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_base_platform_Platform_isX64(JNIEnv*, jclass) { return JNI_TRUE; }

}  // extern "C"
