/*
 * Tests engine::SampleData, a block of channel-by-row float buffers. It checks their 32-byte
 * aligned, row-by-row layout with zeroed margins. It checks that byte sizes that wrap and shapes
 * beyond 2 channels or 12 rows are refused. It checks that setInterleaved splits channels and
 * stores non-finite samples as +0 on every length. It checks copyRange and clearRange over both
 * rows.
 */
#include "SampleData.h"

#include <base/core/SmartPtr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>

using base::core::SmartPtr;
using engine::SampleData;

namespace {

uintptr_t address(float const* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST(SampleData, LaysBuffersOutRowByRowWithZeroedMargins) {
    for (uint64_t frames : {0ull, 1ull, 7ull, 8ull, 9ull, 1000ull}) {
        SCOPED_TRACE(frames);
        SmartPtr<SampleData> block(new SampleData(frames, 2, 3));
        // Each buffer's bytes are rounded up to 32, plus 128: 9 frames give 36, rounded to 64,
        // plus 128 is 192; 0 frames give 128.
        uint64_t const stride = ((frames * 4 + 31) / 32) * 32 + 128;
        float const* first = block->getPointer(0, 0);
        EXPECT_EQ(address(first) % 32, 0u);
        for (uint32_t row = 0; row < 3; ++row)
            for (uint32_t channel = 0; channel < 2; ++channel) {
                float const* buffer = block->getPointer(channel, row);
                // Layout is row-major with channel inner: row 1, channel 0 starts 2 strides after
                // the first buffer.
                EXPECT_EQ(address(buffer) - address(first), (row * 2 + channel) * stride);
                auto const* bytes = reinterpret_cast<unsigned char const*>(buffer);
                // From 64 bytes before each buffer up to 64 bytes before the next one, a fresh
                // block reads all zero, margin and padding included.
                for (long i = -64; i < long(stride - 64); ++i)
                    ASSERT_EQ(bytes[i], 0) << "row " << row << " channel " << channel << " byte " << i;
            }
    }
}

// Frame counts whose storage size would wrap around 64 bits (to a small allocation).
TEST(SampleData, RefusesFrameCountsWhoseSizeDoesNotFit) {
    // 2^62 frames of 4 bytes make 2^64 bytes, which wraps to 0; 2^60 frames across 24 buffers wrap
    // as well.
    EXPECT_THROW(SampleData(uint64_t(1) << 62, 1, 1), std::bad_alloc);
    EXPECT_THROW(SampleData(UINT64_MAX, 1, 1), std::bad_alloc);
    EXPECT_THROW(SampleData(uint64_t(1) << 60, 2, 12), std::bad_alloc);
}

TEST(SampleData, RefusesChannelsAndRowsItsTableCannotHold) {
    struct ShapeCase { uint32_t channels, rows; bool valid; };
    // 1 to 2 channels and 1 to 12 rows are accepted; 0 or 3 channels and 0 or 13 rows throw
    // std::invalid_argument.
    ShapeCase const cases[] = {{1, 1, true}, {2, 12, true}, {0, 1, false}, {3, 1, false}, {1, 0, false}, {1, 13, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.rows);
        if (c.valid)
            EXPECT_NO_THROW(SmartPtr<SampleData>(new SampleData(16, c.channels, c.rows)));
        else
            EXPECT_THROW(SampleData(16, c.channels, c.rows), std::invalid_argument);
    }
}

TEST(SampleData, SetInterleavedSplitsChannelsAndZeroesNonFiniteSamples) {
    SmartPtr<SampleData> block(new SampleData(4, 2, 1));
    float const inf = std::numeric_limits<float>::infinity();
    float const samples[] = {1, -1, NAN, 2, 3, -inf, inf, 4, 99, 99};
    block->setInterleaved(samples);
    // Values come in left, right pairs: the NaN is frame 1's left, -inf is frame 2's right and inf
    // is frame 3's left, and all three are stored as 0.
    float const left[] = {1, 0, 3, 0};
    float const right[] = {-1, 2, 0, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(block->getPointer(0, 0)[i], left[i]) << i;
        EXPECT_EQ(block->getPointer(1, 0)[i], right[i]) << i;
    }
    EXPECT_EQ(block->getPointer(0, 0)[4], 0.0f);  // frames beyond the block are not read

    SmartPtr<SampleData> mono(new SampleData(9, 1, 1));
    // Nine mono samples make two groups of four and one scalar tail sample.
    float const monoSamples[] = {1, NAN, -inf, 2, inf, 3, -0.5f, NAN, 4};
    mono->setInterleaved(monoSamples);
    float const expected[] = {1, 0, 0, 2, 0, 3, -0.5f, 0, 4};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(mono->getPointer(0, 0)[i], expected[i]) << i;
}

// The mono copy runs four samples at a time with a scalar tail: for every length around the
// vector width and random bit patterns (NaNs with payloads, infinities, denormals, signed
// zeros, ordinary values), each stored sample is the input's bits or +0 where the input is
// not finite, as the rule for one sample gives.
TEST(SampleData, MonoCopyKeepsEveryFiniteBitPatternAndZeroesTheRest) {
    std::mt19937 random(5);
    uint32_t const specials[] = {0x7FC00000u, 0xFFC00001u, 0x7F800001u, 0x7F800000u, 0xFF800000u,
                                 0x00000001u, 0x807FFFFFu, 0x80000000u, 0x00000000u, 0x7F7FFFFFu};
    for (uint64_t frames = 0; frames <= 41; ++frames) {
        SCOPED_TRACE(frames);
        // One extra value lets the input start at element 1, four bytes past the vector's start.
        std::vector<uint32_t> bits(frames + 1);
        for (auto& b : bits)
            b = random() % 3 == 0 ? specials[random() % std::size(specials)] : uint32_t(random());
        std::vector<float> samples(bits.size());
        std::memcpy(samples.data(), bits.data(), bits.size() * 4);
        SmartPtr<SampleData> block(new SampleData(frames, 1, 1));
        block->setInterleaved(samples.data() + 1);  // not 16-byte aligned
        for (uint64_t i = 0; i < frames; ++i) {
            // Exponent bits all set means infinity or NaN; any other pattern is finite, denormals
            // included.
            bool const finite = (bits[i + 1] & 0x7F800000u) != 0x7F800000u;
            uint32_t stored;
            std::memcpy(&stored, block->getPointer(0, 0) + i, 4);
            // Non-finite input must store the all-zero pattern, +0, not -0.
            ASSERT_EQ(stored, finite ? bits[i + 1] : 0u) << "sample " << i;
        }
    }
}

TEST(SampleData, CopiesAndClearsRangesInEveryBuffer) {
    SmartPtr<SampleData> source(new SampleData(8, 1, 2));
    SmartPtr<SampleData> target(new SampleData(8, 1, 2));
    for (uint32_t row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i)
            source->getPointer(0, row)[i] = float(10 * row + i + 1);
    // Copies source frames 2 to 4 onto target frames 4 to 6 in each row, then clearRange(5, 1)
    // zeroes frame 5: row 1 ends with 13 at frame 4 and 15 at frame 6.
    target->copyRange(*source, 2, 4, 3);
    target->clearRange(5, 1);
    for (uint32_t row = 0; row < 2; ++row) {
        float const* t = target->getPointer(0, row);
        float const expected[] = {0, 0, 0, 0, float(10 * row + 3), 0, float(10 * row + 5), 0};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(t[i], expected[i]) << "row " << row << " frame " << i;
    }
}

}  // namespace
