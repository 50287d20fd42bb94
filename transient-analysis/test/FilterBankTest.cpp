/*
 * Checks FilterBank, designed with five bands split at 200, 800, 2000 and 5000 Hz and 257 taps,
 * against kernels recomputed in double precision. Impulses, white noise and neighbouring blocks go
 * through process and are compared with a direct 257-tap sum, or with the input delayed by 128 for
 * the sum of the bands. The fused four-band path must reproduce the full path's bits, and blocks
 * that do not fit the design must make process throw.
 */
#include "FilterBank.h"
#include "SampleData.h"

#include "TestSignals.h"

#include <base/core/SmartPtr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using base::core::SmartPtr;
using engine::SampleData;

namespace {

constexpr float RATE = 44100.0f;
constexpr uint32_t BANDS = 5;
constexpr uint32_t TAPS = 257;
constexpr float EDGES[] = {200.0f, 800.0f, 2000.0f, 5000.0f};

// The five windowed-sinc kernels computed in double precision as the reference.
std::vector<std::vector<double>> referenceKernels() {
    // Gives ideal low-pass taps centred on tap 128, the middle of 257; at t = 0 the value is a,
    // the limit of sin(πta)/(πt).
    auto lowPass = [](double i, double edge) {
        double const a = edge / RATE, t = i - 128.0;
        return t == 0.0 ? a : std::sin(M_PI * t * a) / (M_PI * t);
    };
    std::vector<std::vector<double>> kernels(BANDS, std::vector<double>(TAPS));
    for (uint32_t i = 0; i < TAPS; ++i) {
        // This is a Hamming window over taps 0 to 256; at tap 128 it is 0.54 + 0.46 = 1 exactly.
        double const window = 0.54 - 0.46 * std::cos(2.0 * M_PI * i / (TAPS - 1));
        kernels[0][i] = lowPass(i, EDGES[0]);
        // Middle bands are differences of adjacent low-passes, and band 4 is a unit impulse at tap
        // 128 minus the top low-pass, so the five kernels telescope to that impulse alone. With
        // the window 1 at tap 128, their windowed sum is still exactly that impulse.
        for (uint32_t b = 1; b < 4; ++b)
            kernels[b][i] = lowPass(i, EDGES[b]) - lowPass(i, EDGES[b - 1]);
        kernels[4][i] = (i == 128 ? 1.0 : 0.0) - lowPass(i, EDGES[3]);
        for (auto& kernel : kernels)
            kernel[i] *= window;
    }
    return kernels;
}

struct Bank {
    FilterBank bank;
    // Designed with the same band count, taps, edges and rate as referenceKernels, so the two can
    // be compared tap for tap.
    Bank() { bank.design(BANDS, 1, TAPS, 0, EDGES, RATE); }
};

// Copies the samples into row 0 of a new single-row block.
SmartPtr<SampleData> blockOf(std::vector<float> const& samples) {
    SmartPtr<SampleData> block(new SampleData(samples.size(), 1, 1));
    std::copy(samples.begin(), samples.end(), block->getPointer(0, 0));
    return block;
}

// x[n] for n relative to the input block, running on into before and after, zero elsewhere.
struct Signal {
    std::vector<float> const* before;
    // Held by reference, so the vector must outlive the Signal.
    std::vector<float> const& input;
    std::vector<float> const* after;

    // Negative n counts back from the end of before: n = -1 reads before[size - 1], and n below
    // -size reads zero, as does any n past the end of after or a null neighbour.
    double at(long n) const {
        long const frames = long(input.size());
        if (n < 0)
            return before && -n <= long(before->size()) ? (*before)[size_t(long(before->size()) + n)] : 0.0;
        if (n < frames)
            return input[size_t(n)];
        return after && n - frames < long(after->size()) ? (*after)[size_t(n - frames)] : 0.0;
    }
};

// Computes y[n] = Σ h[m]·x[n − m] for m from 0 to 256, so frame n reaches 256 samples back, into
// before for n < 256.
double directConvolution(std::vector<double> const& kernel, Signal const& x, long n) {
    double sum = 0.0;
    for (long m = 0; m < long(TAPS); ++m)
        sum += kernel[size_t(m)] * x.at(n - m);
    return sum;
}

TEST(FilterBank, ImpulseYieldsEachWindowedKernel) {
    Bank bank;
    auto const kernels = referenceKernels();
    for (long k : {0L, 1000L, 7800L /* the kernel crosses the end of the first window */}) {
        SCOPED_TRACE(k);
        std::vector<float> impulse(20000, 0.0f);
        impulse[size_t(k)] = 1.0f;
        auto input = blockOf(impulse);
        SmartPtr<SampleData> bands(new SampleData(impulse.size(), 1, BANDS));
        bank.bank.process(*input, *bands, nullptr, nullptr);
        for (uint32_t b = 0; b < BANDS; ++b) {
            float const* out = bands->getPointer(0, b);
            for (long n = 0; n < long(impulse.size()); ++n) {
                // An impulse at k gives kernel tap n − k at frame n, and zero before k and from k
                // + 257 on.
                double const expected = n >= k && n - k < long(TAPS) ? kernels[b][size_t(n - k)] : 0.0;
                ASSERT_NEAR(out[n], expected, 2e-6) << "band " << b << " n " << n;
            }
            // The centre tap outweighs its neighbour, so the output sits 128 frames after the
            // input, not 127.
            EXPECT_GT(std::fabs(out[k + 128]), std::fabs(out[k + 127])) << "peak at k + 128, band " << b;
        }
    }
}

TEST(FilterBank, BandsAddUpToTheInputDelayedBy128) {
    Bank bank;
    auto const before = kadrilo_test::whiteNoise(20000, 1.0f, 21);
    auto const samples = kadrilo_test::whiteNoise(20000, 1.0f, 22);
    auto beforeBlock = blockOf(before), input = blockOf(samples);
    SmartPtr<SampleData> bands(new SampleData(samples.size(), 1, BANDS));
    // Only before is given, so frames 0 to 127 of the sum come from its last 128 samples and none
    // from after.
    bank.bank.process(*input, *bands, beforeBlock.get(), nullptr);
    Signal const x{&before, samples, nullptr};
    for (long n = 0; n < long(samples.size()); ++n) {
        double sum = 0.0;
        for (uint32_t b = 0; b < BANDS; ++b)
            sum += bands->getPointer(0, b)[n];
        ASSERT_NEAR(sum, x.at(n - 128), 2e-5) << n;
    }
}

struct NeighbourCase {
    char const* name;
    bool before;
    bool after;
};
NeighbourCase const NEIGHBOURS[] = {{"both", true, true}, {"no before", false, true}, {"no after", true, false},
                                    {"neither", false, false}};

// Overlap-save against the direct 257-tap sum, for block sizes around the FFT's and the hop's
// boundaries, with and without neighbours (missing ones count as zeros).
TEST(FilterBank, OverlapSaveEqualsDirectConvolution) {
    Bank bank;
    auto const kernels = referenceKernels();
    // Sizes sit around 256, 7936 (8192 − 256), 8192 and 15872 (2 × 7936), along with tiny and
    // large blocks.
    for (size_t frames : {1u, 3u, 100u, 255u, 256u, 257u, 4096u, 7935u, 7936u, 7937u, 8192u, 8193u, 15872u,
                          16000u, 65536u}) {
        // The neighbours are as long as the block, each with its own seed.
        auto const before = kadrilo_test::whiteNoise(frames, 1.0f, 31);
        auto const samples = kadrilo_test::whiteNoise(frames, 1.0f, 32);
        auto const after = kadrilo_test::whiteNoise(frames, 1.0f, 33);
        auto beforeBlock = blockOf(before), input = blockOf(samples), afterBlock = blockOf(after);
        for (auto const& neighbours : NEIGHBOURS) {
            SCOPED_TRACE(testing::Message() << frames << " frames, " << neighbours.name);
            SmartPtr<SampleData> bands(new SampleData(frames, 1, BANDS));
            bank.bank.process(*input, *bands, neighbours.before ? beforeBlock.get() : nullptr,
                              neighbours.after ? afterBlock.get() : nullptr);
            // The reference sees the same neighbours as process, so a missing one is zeros on both
            // sides.
            Signal const x{neighbours.before ? &before : nullptr, samples, neighbours.after ? &after : nullptr};
            for (uint32_t b = 0; b < BANDS; ++b)
                for (long n = 0; n < long(frames); ++n)
                    ASSERT_NEAR(bands->getPointer(0, b)[n], directConvolution(kernels[b], x, n), 3e-5)
                        << "band " << b << " n " << n;
        }
    }
}

// Windows are assembled from the three blocks only, whatever the block size; run under
// AddressSanitizer this shows that nothing outside them is read.
TEST(FilterBank, WindowsStayInsideTheThreeBlocksForAnyBlockSize) {
    Bank bank;
    auto const kernels = referenceKernels();
    std::vector<size_t> sizes;
    for (size_t frames = 1; frames <= 100000; frames += 97)
        sizes.push_back(frames);
    for (size_t frames : {2u, 4u, 31u, 32u, 8191u, 8449u, 23807u, 23808u, 23809u, 65536u, 99999u, 100000u})
        sizes.push_back(frames);
    for (size_t frames : sizes) {
        SCOPED_TRACE(frames);
        // A block's allocation ends 64 bytes after its samples: a window reaching past the
        // three blocks would leave it.
        std::vector<float> const before = kadrilo_test::whiteNoise(frames, 1.0f, 41);
        std::vector<float> const samples = kadrilo_test::whiteNoise(frames, 1.0f, 42);
        auto beforeBlock = blockOf(before), input = blockOf(samples);
        SmartPtr<SampleData> bands(new SampleData(frames, 1, BANDS));
        // Odd sizes pass the input block itself as the after neighbour and even ones pass none, so
        // the sweep covers both; the Signal below mirrors that choice.
        bank.bank.process(*input, *bands, beforeBlock.get(), frames % 2 ? input.get() : nullptr);
        Signal const x{&before, samples, frames % 2 ? &samples : nullptr};
        for (long n : {0L, long(frames / 2), long(frames) - 1})
            ASSERT_NEAR(bands->getPointer(0, 2)[n], directConvolution(kernels[2], x, n), 3e-5) << n;
    }
}

TEST(FilterBank, FiltersOnlyTheBandsTheOutputHasRowsFor) {
    Bank bank;
    auto const samples = kadrilo_test::whiteNoise(20000, 1.0f, 51);
    auto input = blockOf(samples);
    SmartPtr<SampleData> all(new SampleData(samples.size(), 1, BANDS));
    // A block with four rows receives bands 0 to 3 only, and they must equal the five-row run's
    // exactly, not just within a tolerance.
    SmartPtr<SampleData> lower(new SampleData(samples.size(), 1, 4));
    bank.bank.process(*input, *all, nullptr, nullptr);
    bank.bank.process(*input, *lower, nullptr, nullptr);
    for (uint32_t b = 0; b < 4; ++b)
        for (size_t n = 0; n < samples.size(); ++n)
            ASSERT_EQ(lower->getPointer(0, b)[n], all->getPointer(0, b)[n]) << "band " << b << " n " << n;
}

// The fused path gives every fourth frame of bands 0-3 with the bits of the full path, whether
// the windows lie inside the block, cross into the neighbours or into the zeros beyond, and for
// a frame count below the block's (the analysed frames of a step shorter than the block).
TEST(FilterBank, FourBandsEveryFourthAreTheFullPathsBits) {
    // Wanting 1001 frames is not a multiple of 4, so the last quad written is that of frame 1000.
    struct FusedCase { size_t frames; size_t wanted; bool before; bool after; };
    FusedCase const cases[] = {{100, 100, true, true},       {257, 257, false, true},   {7936, 7936, true, false},
                               {8192, 8192, false, false},   {8193, 8193, true, true},  {20000, 20000, true, true},
                               {20000, 1001, true, true},    {65536, 65536, true, true}};
    Bank bank;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.wanted << " wanted");
        auto const before = blockOf(kadrilo_test::whiteNoise(c.frames, 1.0f, 61));
        auto const input = blockOf(kadrilo_test::whiteNoise(c.frames, 1.0f, 62));
        auto const after = blockOf(kadrilo_test::whiteNoise(c.frames, 1.0f, 63));
        SampleData const* beforeBlock = c.before ? before.get() : nullptr;
        SampleData const* afterBlock = c.after ? after.get() : nullptr;
        SmartPtr<SampleData> bands(new SampleData(c.frames, 1, 4));
        bank.bank.process(*input, *bands, beforeBlock, afterBlock);
        // Frame i, a multiple of 4, leaves its four band values at quads[i] to quads[i + 3]. The
        // size rounds wanted up to whole quads plus one sentinel: with 1001 wanted, frames 0 to
        // 1000 fill 1004 slots, and slot 1004 must keep 1000.0.
        std::vector<float> quads((c.wanted + 3) / 4 * 4 + 1, 1000.0f);
        bank.bank.processFourBandsEveryFourth(*input, quads.data(), c.wanted, beforeBlock, afterBlock);
        for (size_t i = 0; i < c.wanted; i += 4)
            for (uint32_t b = 0; b < 4; ++b) {
                float const expected = bands->getPointer(0, b)[i];
                // memcmp compares the bits, so a NaN or -0 mismatch also fails.
                ASSERT_EQ(std::memcmp(&quads[i + b], &expected, 4), 0)
                    << "band " << b << " frame " << i << ": " << quads[i + b] << " instead of " << expected;
            }
        EXPECT_EQ(quads.back(), 1000.0f) << "written past the quads";
    }
}

TEST(FilterBank, FourBandsEveryFourthNeedsOneChannelAndTapsOnTheGrid) {
    auto const input = blockOf(kadrilo_test::whiteNoise(1000, 1.0f, 64));
    std::vector<float> quads(1000);
    // Four set-ups are refused with invalid_argument: 2 channels, 255 taps instead of 257, 3
    // bands, and 1001 frames wanted from a 1000-frame input.
    FilterBank stereo;
    stereo.design(BANDS, 2, TAPS, 0, EDGES, RATE);
    SmartPtr<SampleData> stereoInput(new SampleData(1000, 2, 1));
    EXPECT_THROW(stereo.processFourBandsEveryFourth(*stereoInput, quads.data(), 1000, nullptr, nullptr),
                 std::invalid_argument);
    FilterBank offGrid;
    offGrid.design(BANDS, 1, 255, 0, EDGES, RATE);
    EXPECT_THROW(offGrid.processFourBandsEveryFourth(*input, quads.data(), 1000, nullptr, nullptr), std::invalid_argument);
    FilterBank threeBands;
    threeBands.design(3, 1, TAPS, 0, EDGES, RATE);
    EXPECT_THROW(threeBands.processFourBandsEveryFourth(*input, quads.data(), 1000, nullptr, nullptr),
                 std::invalid_argument);
    Bank bank;
    EXPECT_THROW(bank.bank.processFourBandsEveryFourth(*input, quads.data(), 1001, nullptr, nullptr),
                 std::invalid_argument);
}

TEST(FilterBank, RefusesBlocksThatDoNotMatchItsDesign) {
    Bank bank;
    SmartPtr<SampleData> input(new SampleData(1000, 1, 1));
    SmartPtr<SampleData> tooManyRows(new SampleData(1000, 1, BANDS + 1));
    SmartPtr<SampleData> stereo(new SampleData(1000, 2, BANDS));
    // Output with more rows than the design's five bands, or with 2 in the second dimension where
    // the design has 1 channel, is refused. An undesigned bank throws logic_error, so design must
    // come before process.
    EXPECT_THROW(bank.bank.process(*input, *tooManyRows, nullptr, nullptr), std::invalid_argument);
    EXPECT_THROW(bank.bank.process(*input, *stereo, nullptr, nullptr), std::invalid_argument);
    FilterBank undesigned;
    SmartPtr<SampleData> bands(new SampleData(1000, 1, BANDS));
    EXPECT_THROW(undesigned.process(*input, *bands, nullptr, nullptr), std::logic_error);
}

}  // namespace
