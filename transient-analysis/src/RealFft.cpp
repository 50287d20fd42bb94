/*
 * Wraps one pffft real-transform setup and, for sizes above the stack limit, a heap scratch buffer
 * that every transform passes to pffft. Both constructors make a setup only for a size they accept
 * and leave getSize() at 0 otherwise. Each transform first checks for a setup and throws
 * std::logic_error without one.
 */
#include "RealFft.h"

#include <pffft_lanes.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

bool isUsableRealSize(long long size) {
    // The size must be a multiple of 32 that fits an int: 96 passes, while 100 and 2^31 are
    // refused.
    return size >= 32 && size % 32 == 0 && size < (1LL << 31);
}

}  // namespace

RealFft::RealFft(int log2Size) {
    // Exponents 5 to 30 give sizes 32 to 2^30; 1 << 31 would overflow an int.
    if (log2Size >= 5 && log2Size <= 30)
        create(1 << log2Size);
}

RealFft::RealFft(int size, int stackLimit) : mStackLimit(stackLimit) {
    if (isUsableRealSize(size))
        create(size);
}

void RealFft::create(int size) {
    mSetup = pffft_new_setup(size, PFFFT_REAL);
    if (mSetup == nullptr)  // a size with prime factors other than 2, 3 and 5
        return;
    // With the log2 constructor the limit is the default 4096, so 8192 and above get a heap
    // buffer.
    if (mStackLimit < size) {
        mWork = static_cast<float*>(pffft_aligned_malloc(size_t(size) * sizeof(float)));
        if (mWork == nullptr) {
            // A throw from the constructor runs no destructor, so the setup is released here or it
            // would leak.
            pffft_destroy_setup(mSetup);
            mSetup = nullptr;
            throw std::bad_alloc();
        }
    }
    // The size is set only once the setup and buffer both exist, so any failure leaves getSize()
    // at 0.
    mSize = size;
}

RealFft::~RealFft() {
    if (mWork != nullptr)
        pffft_aligned_free(mWork);
    if (mSetup != nullptr)
        pffft_destroy_setup(mSetup);
}

void RealFft::forward(float const* input, float* output) const {
    if (mSetup == nullptr)
        throw std::logic_error("RealFft: no transform of this size");
    pffft_transform(mSetup, input, output, mWork, PFFFT_FORWARD);
}

void RealFft::inverse(float const* input, float* output) const {
    if (mSetup == nullptr)
        throw std::logic_error("RealFft: no transform of this size");
    pffft_transform(mSetup, input, output, mWork, PFFFT_BACKWARD);
}

void RealFft::multiplySpectra(float const* a, float const* b, float* output, float scale) const {
    if (mSetup == nullptr)
        throw std::logic_error("RealFft: no transform of this size");
    // pffft only has the accumulating product; on a zeroed output it is exact.
    std::memset(output, 0, size_t(mSize) * sizeof(float));
    pffft_zconvolve_accumulate(mSetup, a, b, output, scale);
}

void RealFft::inverseProductsEveryFourth(float const* const kernels[4], float const* spectrum, float* output,
                                         float scale) const {
    if (mSetup == nullptr)
        throw std::logic_error("RealFft: no transform of this size");
    pffft_zconvolve4_backward_every_fourth(mSetup, kernels, spectrum, output, mWork, scale);
}
