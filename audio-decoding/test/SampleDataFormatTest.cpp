/*
 * Checks the shared sample format descriptors and the conversion functions behind them. Fixed
 * inputs pin how each stored format maps to float and to int16 with a given count of significant
 * bits. They also pin how interleaved frames are split into channel arrays at an offset. Random
 * bit patterns with planted special float values then require the Vector and Sse2 paths to give
 * exactly the bytes of the Scalar path, both in place and into separate memory.
 */
#include "dsp/SampleConversions.h"
#include "dsp/SampleDataFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using dsp::SampleDataFormat;
namespace conv = dsp::conversions;

namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

template <typename T>
std::vector<uint8_t> samplesOf(std::initializer_list<T> values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Passes a count of samples (the byte size divided by the format's width), not a count of frames.
std::vector<float> toFloat(SampleDataFormat const& format, std::vector<uint8_t> const& data) {
    std::vector<float> out(data.size() / format.getBytesPerSample());
    format.toFloatInterleaved(data.data(), out.data(), uint32_t(out.size()));
    return out;
}

std::vector<int16_t> toInt16(SampleDataFormat const& format, std::vector<uint8_t> const& data, uint8_t bits) {
    std::vector<int16_t> out(data.size() / format.getBytesPerSample());
    format.toInt16Interleaved(data.data(), out.data(), uint32_t(out.size()), bits);
    return out;
}

float const kNaN = std::numeric_limits<float>::quiet_NaN();
float const kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(SampleDataFormat, NamesAndWidths) {
    struct Case { SampleDataFormat const& format; char const* name; int bytes; };
    Case const cases[] = {
        {SampleDataFormat::getUInt8(), "uint8", 1},         {SampleDataFormat::getInt16LE(), "int16LE", 2},
        {SampleDataFormat::getInt24LE(), "int24LE", 3},     {SampleDataFormat::getInt32LE(), "int32LE", 4},
        {SampleDataFormat::getFloat32LE(), "float32LE", 4}, {SampleDataFormat::getFloat64LE(), "float64LE", 8},
    };
    for (auto const& c : cases) {
        EXPECT_STREQ(c.name, c.format.getName());
        EXPECT_EQ(c.bytes, c.format.getBytesPerSample());
    }
    // Each getter returns one shared instance, so two calls compare equal by address.
    EXPECT_EQ(&SampleDataFormat::getInt16LE(), &SampleDataFormat::getInt16LE());
}

TEST(SampleDataFormat, ConvertsToFloatByTheStoredFormatsRules) {
    // uint8 is offset by 128 and divided by 128: 0 gives -1, 128 gives 0, and 255 gives 127/128 =
    // 0.9921875. int16 and int24 divide by 2^15 and 2^23.
    EXPECT_EQ((std::vector<float>{-1.0f, 0.0f, 0.9921875f}), toFloat(SampleDataFormat::getUInt8(), bytesOf({0, 128, 255})));
    EXPECT_EQ((std::vector<float>{-1.0f, 0.999969482421875f}),
              toFloat(SampleDataFormat::getInt16LE(), samplesOf<int16_t>({-32768, 32767})));
    EXPECT_EQ((std::vector<float>{-1.0f, 8388607.0f / 8388608.0f}),
              toFloat(SampleDataFormat::getInt24LE(), bytesOf({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F})));
    // 0x7FFFFFFF divided by 2^31 rounds to 1.0f in single precision.
    EXPECT_EQ((std::vector<float>{1.0f, -1.0f}),
              toFloat(SampleDataFormat::getInt32LE(), samplesOf<int32_t>({0x7FFFFFFF, INT32_MIN})));
    // NaN and both infinities become 0, while a finite value out of range such as 7.0 passes
    // unchanged. A double too large for float, such as 1e300, also gives 0.
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 1.5f, 7.0f}),
              toFloat(SampleDataFormat::getFloat32LE(), samplesOf<float>({kNaN, kInf, -kInf, 1.5f, 7.0f})));
    EXPECT_EQ((std::vector<float>{0.0f, 0.25f, 0.0f, 0.0f}),
              toFloat(SampleDataFormat::getFloat64LE(),
                      samplesOf<double>({1e300, 0.25, std::numeric_limits<double>::quiet_NaN(), -HUGE_VAL})));
}

TEST(SampleDataFormat, ConvertsToInt16WithSignificantBits) {
    // uint8 to int16 removes the 128 offset and shifts left by 8, so 255 gives 127 * 256 = 32512.
    EXPECT_EQ((std::vector<int16_t>{-32768, 32512}), toInt16(SampleDataFormat::getUInt8(), bytesOf({0, 255}), 16));
    auto int16 = samplesOf<int16_t>({32767, -32768, 1234});
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, 1234}), toInt16(SampleDataFormat::getInt16LE(), int16, 16));
    // With 12 significant bits the result is shifted right by 4: 32767 gives 2047, -32768 gives
    // -2048, and 1234 gives 77.
    EXPECT_EQ((std::vector<int16_t>{2047, -2048, 77}), toInt16(SampleDataFormat::getInt16LE(), int16, 12));
    EXPECT_EQ((std::vector<int16_t>{-32768, 32767}),
              toInt16(SampleDataFormat::getInt24LE(), bytesOf({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}), 16));
    EXPECT_EQ((std::vector<int16_t>{-32768, 32767}),
              toInt16(SampleDataFormat::getInt32LE(), samplesOf<int32_t>({INT32_MIN, 0x7FFFFFFF}), 16));
    auto floats = samplesOf<float>({1.0f, -1.0f, 0.5f, -0.00001f, 2.0f, kNaN, -kInf});
    // Floats scale by 32768, clamp at 32767 and truncate toward zero, so -0.00001 gives 0 and 2.0
    // gives 32767; NaN and -infinity give 0.
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, 16384, 0, 32767, 0, 0}),
              toInt16(SampleDataFormat::getFloat32LE(), floats, 16));
    // At 12 bits the scale is 2^11, so 1.0 gives 2048.
    EXPECT_EQ(2048, toInt16(SampleDataFormat::getFloat32LE(), samplesOf<float>({1.0f}), 12)[0]);
    // Unlike the float conversion, a finite double out of range clamps to 32767 here, while
    // infinity still gives 0.
    EXPECT_EQ((std::vector<int16_t>{32767, 8192, 0}),
              toInt16(SampleDataFormat::getFloat64LE(),
                      samplesOf<double>({1e300, 0.25, std::numeric_limits<double>::infinity()}), 16));
}

TEST(SampleDataFormat, DeinterleavesIntoChannelArraysAtTheOffset) {
    auto data = samplesOf<int16_t>({0, 16384, -16384, 8192, 4096, -8192});  // 3 frames, 2 channels
    std::vector<float> left(5, 9.0f), right(5, 9.0f);
    float* channels[] = {left.data(), right.data()};
    // The arguments are the source, the channel pointers, output offset 2, 3 frames and 2
    // channels. The first two entries of each array keep 9, and frame f lands at index 2 + f, for
    // example 16384 / 32768 = 0.5 in right[2].
    SampleDataFormat::getInt16LE().toFloatChannels(data.data(), channels, 2, 3, 2);
    EXPECT_EQ((std::vector<float>{9, 9, 0.0f, -0.5f, 0.125f}), left);
    EXPECT_EQ((std::vector<float>{9, 9, 0.5f, 0.25f, -0.25f}), right);

    SampleDataFormat::getInt16LE().toFloatChannels(data.data(), channels, 0, 0, 2);
    EXPECT_EQ(9.0f, left[0]);  // a frame count of 0 writes nothing
}

TEST(SampleDataFormat, DeinterleavesManyChannelsAndLongRuns) {
    // More samples than one conversion block holds, and a frame wider than the block.
    for (uint32_t channelCount : {3u, 1500u}) {
        // The cases are 1000 frames of 3 channels, or 3 frames of 1500 channels, where one frame
        // alone is wider than a conversion block. The values i * 7 stay within int16 in both.
        uint32_t const frames = channelCount == 3 ? 1000 : 3;
        std::vector<int16_t> samples(frames * channelCount);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7);
        std::vector<std::vector<float>> out(channelCount, std::vector<float>(frames));
        std::vector<float*> channels;
        for (auto& c : out) channels.push_back(c.data());
        SampleDataFormat::getInt16LE().toFloatChannels(reinterpret_cast<uint8_t const*>(samples.data()), channels.data(), 0,
                                                       frames, channelCount);
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < channelCount; ++c)
                ASSERT_EQ(samples[f * channelCount + c] / 32768.0f, out[c][f]) << channelCount << " " << f << " " << c;
    }
}

namespace {

// Random bit patterns, with the special float and double values planted among them.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = uint8_t(rng());
    return bytes;
}

// Writes each special over sample slot 3 * i, as many as fit in the buffer. Widths other than 4
// and 8 get none, and the int32 conversion, also of width 4, gets the float patterns.
void plantSpecials(std::vector<uint8_t>& bytes, int width) {
    std::vector<uint64_t> specials;
    if (width == 4) {
        for (float f : {kNaN, kInf, -kInf, std::numeric_limits<float>::denorm_min(), -1e-40f, 3.4e38f, -0.0f, 1.0f,
                        -1.0f, 1.0f / 65536.0f}) {
            uint32_t u; std::memcpy(&u, &f, 4); specials.push_back(u);
        }
    } else if (width == 8) {
        for (double d : {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e300, -1e300,
                         std::numeric_limits<double>::denorm_min(), 1e-310, 3.5e38, 1e-45, -0.0, 0.999}) {
            uint64_t u; std::memcpy(&u, &d, 8); specials.push_back(u);
        }
    }
    for (size_t i = 0; i < specials.size() && (3 * i + 1) * width <= bytes.size(); ++i)
        std::memcpy(bytes.data() + 3 * i * width, &specials[i], width);
}

template <typename Out, typename Fn>
void expectPathsAgree(Fn convert, int width, char const* name) {
    // The counts lie on either side of the powers of two from 4 to 32 and include long runs up to
    // 2048, each with four seeds; a count of 0 converts nothing.
    for (uint32_t count : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 33u, 1000u, 2048u}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            auto bytes = randomBytes(size_t(count) * width, seed * 977 + count);
            plantSpecials(bytes, width);
            // Each output has one slot past count prefilled with 123, so the byte comparison also
            // catches a write beyond the end.
            std::vector<Out> scalar(count + 1, Out(123));
            convert(bytes.data(), scalar.data(), count, conv::Path::Scalar);
            // Scalar is the reference, and both other paths must match it byte for byte, so NaN
            // bits and negative zero count.
            for (conv::Path path : {conv::Path::Vector, conv::Path::Sse2}) {
                std::vector<Out> vector(count + 1, Out(123));
                convert(bytes.data(), vector.data(), count, path);
                ASSERT_EQ(0, std::memcmp(vector.data(), scalar.data(), (count + 1) * sizeof(Out)))
                    << name << " count " << count << " seed " << seed
                    << (path == conv::Path::Sse2 ? " (SSE2)" : "");
            }
        }
    }
}

}  // namespace

TEST(SampleConversions, VectorAndScalarPathsGiveTheSameBitsToFloat) {
    expectPathsAgree<float>(conv::uint8ToFloat, 1, "uint8");
    expectPathsAgree<float>(conv::int16ToFloat, 2, "int16");
    expectPathsAgree<float>(conv::int24ToFloat, 3, "int24");
    expectPathsAgree<float>(conv::int32ToFloat, 4, "int32");
    expectPathsAgree<float>(conv::float32ToFloat, 4, "float32");
    expectPathsAgree<float>(conv::float64ToFloat, 8, "float64");
}

TEST(SampleConversions, VectorAndScalarPathsGiveTheSameBitsToInt16ForEveryBitCount) {
    using Fn = void (*)(uint8_t const*, int16_t*, uint32_t, uint8_t, conv::Path);
    struct Case { Fn fn; int width; char const* name; };
    Case const cases[] = {{conv::uint8ToInt16, 1, "uint8"},     {conv::int16ToInt16, 2, "int16"},
                          {conv::int24ToInt16, 3, "int24"},     {conv::int32ToInt16, 4, "int32"},
                          {conv::float32ToInt16, 4, "float32"}, {conv::float64ToInt16, 8, "float64"}};
    for (auto const& c : cases) {
        // The bit counts include 0, values past 16 and 32, and 255. For these, only agreement
        // between the paths is required, not particular values.
        for (int bits : {0, 1, 7, 8, 12, 15, 16, 17, 24, 31, 32, 33, 40, 64, 65, 200, 255}) {
            SCOPED_TRACE(bits);
            expectPathsAgree<int16_t>(
                [&](uint8_t const* s, int16_t* d, uint32_t n, conv::Path p) { c.fn(s, d, n, uint8_t(bits), p); },
                c.width, c.name);
        }
    }
}

TEST(SampleConversions, FloatPathKeepsDenormalsAndNegativeZero) {
    auto data = samplesOf<float>({std::numeric_limits<float>::denorm_min(), -0.0f, -1e-40f, 0.1f});
    std::vector<float> out(4);
    // The default path must keep denormals and negative zero bit for bit rather than flush them to
    // zero.
    conv::float32ToFloat(data.data(), out.data(), 4);
    EXPECT_EQ(0, std::memcmp(data.data(), out.data(), 16));
}

TEST(SampleConversions, FloatCleaningInPlaceGivesTheSameBits) {
    // The frame reader cleans float fills in the caller's memory when it can.
    for (conv::Path path : {conv::Path::Vector, conv::Path::Sse2}) {
        for (uint32_t count : {5u, 16u, 40u, 2048u}) {
            auto bytes = randomBytes(size_t(count) * 4, count);
            plantSpecials(bytes, 4);
            std::vector<float> expected(count), inPlace(count);
            conv::float32ToFloat(bytes.data(), expected.data(), count, conv::Path::Scalar);
            std::memcpy(inPlace.data(), bytes.data(), bytes.size());
            // Source and destination are the same memory here, and the result must equal the
            // Scalar path's out-of-place output.
            conv::float32ToFloat(reinterpret_cast<uint8_t const*>(inPlace.data()), inPlace.data(), count, path);
            ASSERT_EQ(0, std::memcmp(expected.data(), inPlace.data(), count * 4)) << count;
        }
    }
}

// In place, clean blocks are skipped without a store: one non-finite value anywhere in a run of
// finite ones (every position of three tested blocks and the tail after them) must be found
// and cleared, and nothing else changed.
TEST(SampleConversions, FloatCleaningInPlaceFindsOneNonFiniteValueAnywhere) {
    uint32_t const specials[] = {0x7FC00000u, 0xFFFFFFFFu, 0x7F800001u, 0x7F800000u, 0xFF800000u};
    // 199 = 3 * 64 + 7, which gives three blocks of 64 floats and a tail of 7.
    constexpr uint32_t count = 3 * 64 + 7;
    auto finite = randomBytes(count * 4, 9);
    // Byte 3 of each little-endian float holds the sign and the exponent's top seven bits, so
    // clearing its 0x40 bit keeps the exponent from being all ones and every value finite.
    for (uint32_t i = 0; i < count; ++i)
        finite[4 * i + 3] &= 0xBF;  // exponent below all ones
    for (conv::Path path : {conv::Path::Vector, conv::Path::Sse2}) {
        for (uint32_t special : specials) {
            for (uint32_t at = 0; at < count; ++at) {
                std::vector<uint8_t> samples = finite;
                std::memcpy(samples.data() + 4 * at, &special, 4);
                std::vector<uint8_t> expected = samples;
                std::memset(expected.data() + 4 * at, 0, 4);
                // Converts the whole buffer in place; only the planted slot may change, and it
                // must become zero bytes.
                conv::float32ToFloat(samples.data(), reinterpret_cast<float*>(samples.data()), count, path);
                ASSERT_EQ(samples, expected) << std::hex << special << std::dec << " at " << at
                                             << (path == conv::Path::Sse2 ? " (SSE2)" : "");
            }
        }
    }
}
