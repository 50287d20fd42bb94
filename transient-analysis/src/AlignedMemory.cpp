/*
 * Allocates and frees aligned storage and supplies the four-wide vector product and Hamming window
 * that filter design uses. The granule overload pads the size and passes on to posix_memalign, and
 * AlignedFloatBuffer wraps both overloads for float arrays.
 */
#include "AlignedMemory.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

void* allocateAligned(size_t size, size_t alignment, size_t granule) {
    // Example: size 40 with granule 32 becomes 40 + 24 = 64.
    if (granule > 1 && size % granule != 0)
        size += granule - size % granule;
    return allocateAligned(size, alignment);
}

void* allocateAligned(size_t size, size_t alignment) {
    void* pointer = nullptr;
    if (posix_memalign(&pointer, alignment, size) != 0 || pointer == nullptr)
        throw std::bad_alloc();
    return pointer;
}

void freeAligned(void* pointer) {
    std::free(pointer);
}

void AlignedFloatBuffer::allocate(uint32_t newCount) {
    data = static_cast<float*>(allocateAligned(size_t(newCount) * sizeof(float), 32, 32));
    count = newCount;
}

void AlignedFloatBuffer::clear() {
    std::memset(data, 0, size_t(count) * sizeof(float));
}

void AlignedFloatBuffer::release() {
    freeAligned(data);
    data = nullptr;
    count = 0;
}

void multiplyVectors(float const* a, float const* b, float* out, uint32_t n) {
    // n = 5 gives 8, so every buffer passed in must hold n rounded up to four floats.
    uint32_t const rounded = (n + 3) & ~3u;
    for (uint32_t i = 0; i < rounded; ++i)
        out[i] = a[i] * b[i];
}

double hammingWindow(double i, double n) {
    return 0.54 - 0.46 * std::cos(2.0 * M_PI * i / n);
}
