// The real-input FFT natives of com.vexmar.fft.FFT over kissfft.

#include "KissFftrCache.h"
#include "base/core/StringBuilder.h"
#include "base/platform/JavaExceptions.h"

#include <jni.h>
#include <xmmintrin.h>

#include <vector>

using base::platform::guardJniCall;
using base::platform::JavaThrowable;
using base::platform::throwIfJavaExceptionPending;

namespace {

// All length and size refusals become IllegalArgumentException carrying the built message.
void refuse(base::core::StringBuilder const& message) {
    throw JavaThrowable{"java/lang/IllegalArgumentException", base::core::String(message)};
}

// A null array throws NullPointerException naming the argument before GetArrayLength sees it.
jsize arrayLength(JNIEnv* env, jfloatArray array, char const* name) {
    if (!array)
        throw JavaThrowable{"java/lang/NullPointerException", base::core::StringBuilder() + "The " + name + " array is null"};
    return env->GetArrayLength(array);
}

// Takes int64_t so any jsize arrives unchanged; 0, 1 and odd lengths are refused.
void checkTransformLength(int64_t length) {
    if (!dsp::KissFftrCache::isSupportedLength(length))
        refuse(base::core::StringBuilder() + "FFT length must be even and at least 2: " + static_cast<long>(length));
}

// Divides four floats per instruction: the same IEEE quotients as one at a time, which the
// compiler leaves as a scalar loop.
void divideAll(float* values, jsize count, float divisor) {
    __m128 const d = _mm_set1_ps(divisor);
    jsize i = 0;
    // Whole groups of four go first and the remainder one at a time: a count of 6 gives one vector
    // division and two scalar ones.
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(values + i, _mm_div_ps(_mm_loadu_ps(values + i), d));
    for (; i < count; ++i)
        values[i] /= divisor;
}

// Per-thread scratch blocks: the Java arrays are copied in and out by region, never pinned.
std::vector<float>& scratch(int which, size_t size) {
    // Block 0 holds samples and block 1 the spectrum. Each only grows, and because they are
    // separate vectors, resizing one leaves the other's data pointer valid, which both transforms
    // rely on when they fetch their second block.
    thread_local std::vector<float> blocks[2];
    if (blocks[which].size() < size)
        blocks[which].resize(size);
    return blocks[which];
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vexmar_fft_FFT_forward(JNIEnv* env, jclass, jfloatArray input, jfloatArray output) {
    guardJniCall(env, [&] {
        jsize const n = arrayLength(env, input, "input");
        jsize const m = arrayLength(env, output, "output");
        checkTransformLength(n);
        // n real samples give n/2+1 complex bins, which is n+2 floats: a transform of 8 needs at
        // least 10 output floats.
        if (static_cast<int64_t>(m) < static_cast<int64_t>(n) + 2)
            refuse(base::core::StringBuilder() + "FFT output needs " + (static_cast<long>(n) + 2L) + " floats, has " +
                   static_cast<long>(m));
        jsize const bins = n + 2;
        float* samples = scratch(0, n).data();
        float* spectrum = scratch(1, bins).data();
        env->GetFloatArrayRegion(input, 0, n, samples);
        {
            // The inner scope gives the configuration back to the cache as soon as the transform
            // ends, before the copies to Java.
            dsp::KissFftrCache::Lease config(dsp::KissFftrCache::getInstance(), n, false);
            kiss_fftr(config.get(), samples, reinterpret_cast<kiss_fft_cpx*>(spectrum));
        }
        // Every element of the output is divided by its length, the part after the bins too.
        float const divisor = static_cast<float>(m);
        divideAll(spectrum, bins, divisor);
        env->SetFloatArrayRegion(output, 0, bins, spectrum);
        // Floats after the bins are divided in chunks of at most bins through the same scratch
        // block: n=4 and m=10 give bins=6, then one chunk of 4 floats at 6.
        for (jsize start = bins; start < m; start += bins) {
            jsize const count = m - start < bins ? m - start : bins;
            env->GetFloatArrayRegion(output, start, count, spectrum);
            divideAll(spectrum, count, divisor);
            env->SetFloatArrayRegion(output, start, count, spectrum);
        }
        // Reports any exception a region copy left pending.
        throwIfJavaExceptionPending(env);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_fft_FFT_backward(JNIEnv* env, jclass, jfloatArray input, jfloatArray output) {
    guardJniCall(env, [&] {
        jsize const binFloats = arrayLength(env, input, "input");
        jsize const n = arrayLength(env, output, "output");
        checkTransformLength(n);
        // The input holds the n/2+1 bins of an n-sample output; only its first n+2 floats are
        // read.
        if (static_cast<int64_t>(binFloats) < static_cast<int64_t>(n) + 2)
            refuse(base::core::StringBuilder() + "FFT input needs " + (static_cast<long>(n) + 2L) + " floats, has " +
                   static_cast<long>(binFloats));
        float* spectrum = scratch(1, n + 2).data();
        float* samples = scratch(0, n).data();
        env->GetFloatArrayRegion(input, 0, n + 2, spectrum);
        {
            dsp::KissFftrCache::Lease config(dsp::KissFftrCache::getInstance(), n, true);
            kiss_fftri(config.get(), reinterpret_cast<kiss_fft_cpx const*>(spectrum), samples);
        }
        // Nothing is divided on this path: the samples are written as kiss_fftri returns them.
        env->SetFloatArrayRegion(output, 0, n, samples);
        throwIfJavaExceptionPending(env);
    });
}

}  // extern "C"
