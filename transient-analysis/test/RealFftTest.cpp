/*
 * Checks RealFft against pffft's size rules and against plain arithmetic. Refused sizes report
 * size 0 and throw on use. Forward, multiplySpectra and inverse together give circular
 * convolution, and inverse after forward scales by the size. The fused inverseProductsEveryFourth
 * must reproduce four separate products and inverses bit for bit. Each test allocates
 * AlignedFloatBuffers of getBufferSize floats and releases them by hand at its end.
 */
#include "AlignedMemory.h"
#include "RealFft.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct SizeCase {
    int size;
    int expected;  // getSize(): 0 when pffft cannot take it
};

TEST(RealFft, MakesSetupOnlyForSizesPffftTakes) {
    // Accepted sizes are multiples of 32 whose only factors are 2, 3 and 5: 16 is below 32, 48 and
    // 100 are not multiples of 32, and a negative size is refused.
    SizeCase const cases[] = {
        {0, 0},  {16, 0},  {31, 0},   {32, 32},     {48, 0},  {64, 64},
        {96, 96}, {100, 0}, {224, 0} /* 32 * 7: a factor pffft lacks */, {480, 480}, {8192, 8192}, {-32, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.size);
        RealFft fft(c.size, 4096);
        EXPECT_EQ(fft.getSize(), c.expected);
        // The buffer size is twice the transform size in every case, so refused sizes also get 0.
        EXPECT_EQ(fft.getBufferSize(), 2 * c.expected);
    }
}

TEST(RealFft, Log2ConstructorCoversFiveToThirty) {
    struct Log2Case { int log2Size; int expected; };
    // Exponents 5, 12 and 13 give 32, 4096 and 8192; exponents below 5 and from 31 up give 0.
    Log2Case const cases[] = {{-1, 0}, {0, 0}, {4, 0}, {5, 32}, {12, 4096}, {13, 8192}, {31, 0}, {40, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.log2Size);
        EXPECT_EQ(RealFft(c.log2Size).getSize(), c.expected);
    }
}

TEST(RealFft, UnusableSizeRefusesToTransform) {
    // 40 is not a multiple of 32, so there is no setup and forward throws std::logic_error.
    RealFft fft(40, 4096);
    float in[64] = {}, out[64] = {};
    EXPECT_THROW(fft.forward(in, out), std::logic_error);
}

// Circular convolution through the spectra equals the direct sum; the product must not
// accumulate into what the output buffer held.
TEST(RealFft, SpectralProductIsCircularConvolution) {
    for (int size : {32, 4096, 8192}) {
        SCOPED_TRACE(size);
        RealFft fft(size, 4096);
        auto const a = kadrilo_test::whiteNoise(size_t(size), 1.0f, 1);
        auto const b = kadrilo_test::whiteNoise(size_t(size), 1.0f, 2);
        AlignedFloatBuffer x, y, sa, sb, product;
        for (auto* buffer : {&x, &y, &sa, &sb, &product})
            buffer->allocate(uint32_t(fft.getBufferSize()));
        std::copy(a.begin(), a.end(), x.data);
        std::copy(b.begin(), b.end(), y.data);
        fft.forward(x.data, sa.data);
        fft.forward(y.data, sb.data);
        std::fill(product.data, product.data + product.count, 1000.0f);
        // The 1/size factor cancels the factor of size that the unnormalised inverse adds, as the
        // next test shows.
        fft.multiplySpectra(sa.data, sb.data, product.data, 1.0f / float(size));
        fft.inverse(product.data, product.data);
        // Checks 64 evenly spaced outputs; for size 32 the step is max(1, 0) = 1, so every sample
        // is checked.
        for (int n = 0; n < size; n += std::max(1, size / 64)) {
            double direct = 0.0;
            for (int m = 0; m < size; ++m)
                direct += double(a[size_t(m)]) * b[size_t((n - m + size) % size)];
            // The tolerance grows with the square root of the size: about 5.7e-4 at 32 and 9.1e-3
            // at 8192.
            EXPECT_NEAR(product.data[n], direct, 1e-4 * std::sqrt(double(size))) << "n = " << n;
        }
        for (auto* buffer : {&x, &y, &sa, &sb, &product})
            buffer->release();
    }
}

TEST(RealFft, InverseOfForwardIsInputTimesSize) {
    // Exponent 13 gives size 8192, so the spectrum needs 16384 floats, the buffer size; the
    // inverse runs in place.
    RealFft fft(13);
    auto const signal = kadrilo_test::whiteNoise(8192, 1.0f, 3);
    AlignedFloatBuffer in, spectrum;
    in.allocate(8192);
    spectrum.allocate(16384);
    std::copy(signal.begin(), signal.end(), in.data);
    fft.forward(in.data, spectrum.data);
    fft.inverse(spectrum.data, spectrum.data);
    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR(spectrum.data[i] / 8192.0f, signal[i], 1e-5f) << i;
    in.release();
    spectrum.release();
}

// The fused inverse of four products must give the bits of the four separate products and
// inverses, read every fourth sample. Kernels and spectra are random spectra (forward
// transforms of noise) and raw random values of wide range, to reach every rounding, with a
// signed zero and a denormal.
TEST(RealFft, FusedInverseOfFourProductsMatchesFourInversesBitForBit) {
    // One seed is shared by all cases and bumped on each fill, so no two buffers get the same
    // noise.
    uint32_t seed = 10;
    for (int size : {32, 64, 96, 160, 480, 4096, 8192}) {
        for (bool rawSpectra : {false, true}) {
            SCOPED_TRACE(testing::Message() << "size " << size << (rawSpectra ? ", raw values" : ", transforms of noise"));
            RealFft fft(size, 4096);
            uint32_t const n = uint32_t(fft.getBufferSize());
            AlignedFloatBuffer kernels[4], spectrum, product, fused;
            for (auto* buffer : {&kernels[0], &kernels[1], &kernels[2], &kernels[3], &spectrum, &product, &fused})
                buffer->allocate(n);
            auto fill = [&](AlignedFloatBuffer& buffer) {
                auto noise = kadrilo_test::whiteNoise(size_t(size), 1.0f, seed++);
                if (rawSpectra) {
                    for (size_t i = 0; i < noise.size(); ++i)
                        noise[i] = std::ldexp(noise[i], int(i * 7919 % 61) - 30);
                    noise[1] = -0.0f;
                    noise[2] = 1e-40f;
                    std::copy(noise.begin(), noise.end(), buffer.data);
                } else {
                    // product serves only as scratch input here; multiplySpectra overwrites it
                    // before it is compared.
                    std::copy(noise.begin(), noise.end(), product.data);
                    fft.forward(product.data, buffer.data);
                }
            };
            for (auto& kernel : kernels)
                fill(kernel);
            fill(spectrum);
            float const scale = 1.0f / float(size);

            float const* const kernelData[4] = {kernels[0].data, kernels[1].data, kernels[2].data, kernels[3].data};
            std::fill(fused.data, fused.data + n, 1000.0f);
            // The fused output interleaves the four bands: sample m of band b, for m a multiple of
            // 4, lands at index m + b.
            fft.inverseProductsEveryFourth(kernelData, spectrum.data, fused.data, scale);
            for (int b = 0; b < 4; ++b) {
                fft.multiplySpectra(kernels[b].data, spectrum.data, product.data, scale);
                fft.inverse(product.data, product.data);
                for (int m = 0; m < size; m += 4) {
                    uint32_t expected, got;
                    // Comparing bit patterns makes -0 differ from +0 and lets NaNs match only by
                    // their exact pattern.
                    std::memcpy(&expected, &product.data[m], 4);
                    std::memcpy(&got, &fused.data[m + b], 4);
                    ASSERT_EQ(got, expected) << "band " << b << ", sample " << m << ": " << fused.data[m + b]
                                             << " instead of " << product.data[m];
                }
            }
            for (auto* buffer : {&kernels[0], &kernels[1], &kernels[2], &kernels[3], &spectrum, &product, &fused})
                buffer->release();
        }
    }
}

}  // namespace
