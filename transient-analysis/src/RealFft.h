#pragma once

#include <cstdint>

struct PFFFT_Setup;

// Single-precision real FFT over pffft, in pffft's unordered spectrum layout, unscaled.
// pffft asserts on real sizes that are not multiples of 32, so the wrapper only makes a setup
// for sizes it can take; otherwise getSize() is 0 and the transforms must not be used.
class RealFft {
public:
    // size = 2^log2Size; a heap scratch buffer when the size exceeds 4096.
    explicit RealFft(int log2Size);
    // A heap scratch buffer when size exceeds stackLimit; pffft uses its stack buffer otherwise.
    RealFft(int size, int stackLimit);
    ~RealFft();

    RealFft(RealFft const&) = delete;
    RealFft& operator=(RealFft const&) = delete;

    int getSize() const { return mSize; }
    int getBufferSize() const { return 2 * mSize; }

    void forward(float const* input, float* output) const;
    void inverse(float const* input, float* output) const;
    // output = a * b * scale, without accumulating into what output held.
    void multiplySpectra(float const* a, float const* b, float* output, float scale) const;
    // output[4m + b] = sample 4m of inverse(multiplySpectra(kernels[b], spectrum, scale)), the
    // same bits, for b = 0..3: one inverse transform in place of four, for a caller that reads
    // only every fourth sample. output holds getSize() floats.
    void inverseProductsEveryFourth(float const* const kernels[4], float const* spectrum, float* output,
                                    float scale) const;

private:
    void create(int size);

    PFFFT_Setup* mSetup = nullptr;
    float* mWork = nullptr;
    int mSize = 0;
    int mStackLimit = 4096;
};
