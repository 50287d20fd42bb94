#pragma once

#include <cstddef>
#include <cstdint>

// Aligned float storage for the filter bank and the analysis rings. pffft's SIMD code and the
// four-wide loops need 32-byte aligned buffers padded to whole 32-byte granules.

// Rounds size up to a multiple of granule (when granule > 1) and allocates it with the given
// alignment; throws std::bad_alloc when that fails.
void* allocateAligned(size_t size, size_t alignment, size_t granule);
void* allocateAligned(size_t size, size_t alignment);
void freeAligned(void* pointer);

// A float buffer of count values, allocated with alignment 32 and granule 32. It does not own
// its storage: the holder calls release.
struct AlignedFloatBuffer {
    float* data = nullptr;
    uint32_t count = 0;

    void allocate(uint32_t count);
    void clear();
    void release();
};

// out[i] = a[i] * b[i] for i below n rounded up to a multiple of 4; the buffers' granules hold
// the rounding.
void multiplyVectors(float const* a, float const* b, float* out, uint32_t n);

// 0.54 - 0.46 * cos(2 pi i / n).
double hammingWindow(double i, double n);
