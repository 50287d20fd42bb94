// The host's converters between engine floats and device sample formats: a table of exact bytes
// for the values that matter (silence, full scale, beyond full scale, a quarter, NaN), the
// rounding and the indexing, and sox as an independent reference on a ramp over the whole range.

#include "engine/SampleConverters.h"

#include "ChildProcess.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace engine {
namespace {

using ToIo = void (*)(float*, unsigned, unsigned, void const*, unsigned, unsigned, unsigned);
using IoTo = void (*)(float const*, unsigned, unsigned, void*, unsigned, unsigned, unsigned);

// One device format under test: its converter pair, its sample width in bytes and how to describe
// it to sox.
struct Format {
    char const* name;
    ToIo toIo;
    IoTo ioTo;
    unsigned width;
    // sox's description of the device format: encoding, bits and byte order.
    char const* soxEncoding;
    // Chooses sox's -B or -L.
    bool bigEndian;
};

Format const INT16LE{"Int16LE", convertInt16LEToIo, convertIoToInt16LE, 2, "signed-integer", false};
Format const INT16BE{"Int16BE", convertInt16BEToIo, convertIoToInt16BE, 2, "signed-integer", true};
Format const UINT16LE{"UInt16LE", convertUInt16LEToIo, convertIoToUInt16LE, 2, "unsigned-integer", false};
Format const UINT16BE{"UInt16BE", convertUInt16BEToIo, convertIoToUInt16BE, 2, "unsigned-integer", true};
Format const INT24LE{"Int24LE", convertInt24LEToIo, convertIoToInt24LE, 3, "signed-integer", false};
Format const INT24BE{"Int24BE", convertInt24BEToIo, convertIoToInt24BE, 3, "signed-integer", true};
Format const UINT24LE{"UInt24LE", convertUInt24LEToIo, convertIoToUInt24LE, 3, "unsigned-integer", false};
Format const UINT24BE{"UInt24BE", convertUInt24BEToIo, convertIoToUInt24BE, 3, "unsigned-integer", true};
Format const INT32LE{"Int32LE", convertInt32LEToIo, convertIoToInt32LE, 4, "signed-integer", false};
Format const INT32BE{"Int32BE", convertInt32BEToIo, convertIoToInt32BE, 4, "signed-integer", true};
Format const UINT32LE{"UInt32LE", convertUInt32LEToIo, convertIoToUInt32LE, 4, "unsigned-integer", false};
Format const UINT32BE{"UInt32BE", convertUInt32BEToIo, convertIoToUInt32BE, 4, "unsigned-integer", true};
// Float is checked only against the byte table below; the sox suite at the end lists the integer
// formats alone.
Format const FLOAT32LE{"Float32LE", convertFloat32LEToIo, convertIoToFloat32LE, 4, "floating-point", false};

// Prints a format by name in gtest messages.
void PrintTo(Format const& format, std::ostream* out) { *out << format.name; }

float const NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
// Silence, full scale, twice full scale, a quarter each way, NaN.
std::vector<float> const ENGINE_VALUES = {0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.25f, -0.25f, NOT_A_NUMBER};

struct FormatCase {
    Format format;
    char const* bytes;          // ENGINE_VALUES written, in hex
    std::vector<float> readBack;  // those bytes read again
};

// The largest positive values that 16 and 24 bits read back as; 1.0 and 2.0 both clamp to them
// when written.
float const MAX16 = 32767.0f / 32768.0f;
float const MAX24 = 8388607.0f / 8388608.0f;
// 2^31 - 1 over 2^31 is 1.0 in single precision.
float const MAX32 = 1.0f;

// Byte groups follow ENGINE_VALUES in order. For Int16LE, 0 is 0000; 1.0 and 2.0 clamp to 32767 as
// ff7f; -1.0 and -2.0 clamp to -32768 as 0080; 0.25 is 0x2000 as 0020; -0.25 is 0xe000 as 00e0;
// and NaN is silence. Unsigned formats write silence as the midpoint, 0080 for UInt16LE. Only the
// float format keeps 2.0, -2.0 and NaN when read back.
FormatCase const FORMAT_CASES[] = {
    {INT16LE, "0000ff7f0080ff7f0080002000e00000", {0, MAX16, -1, MAX16, -1, 0.25f, -0.25f, 0}},
    {INT16BE, "00007fff80007fff80002000e0000000", {0, MAX16, -1, MAX16, -1, 0.25f, -0.25f, 0}},
    {UINT16LE, "0080ffff0000ffff000000a000600080", {0, MAX16, -1, MAX16, -1, 0.25f, -0.25f, 0}},
    {UINT16BE, "8000ffff0000ffff0000a00060008000", {0, MAX16, -1, MAX16, -1, 0.25f, -0.25f, 0}},
    {INT24LE, "000000ffff7f000080ffff7f0000800000200000e0000000", {0, MAX24, -1, MAX24, -1, 0.25f, -0.25f, 0}},
    {INT24BE, "0000007fffff8000007fffff800000200000e00000000000", {0, MAX24, -1, MAX24, -1, 0.25f, -0.25f, 0}},
    {UINT24LE, "000080ffffff000000ffffff0000000000a0000060000080", {0, MAX24, -1, MAX24, -1, 0.25f, -0.25f, 0}},
    {UINT24BE, "800000ffffff000000ffffff000000a00000600000800000", {0, MAX24, -1, MAX24, -1, 0.25f, -0.25f, 0}},
    {INT32LE, "00000000ffffff7f00000080ffffff7f0000008000000020000000e000000000",
     {0, MAX32, -1, MAX32, -1, 0.25f, -0.25f, 0}},
    {INT32BE, "000000007fffffff800000007fffffff8000000020000000e000000000000000",
     {0, MAX32, -1, MAX32, -1, 0.25f, -0.25f, 0}},
    {UINT32LE, "00000080ffffffff00000000ffffffff00000000000000a00000006000000080",
     {0, MAX32, -1, MAX32, -1, 0.25f, -0.25f, 0}},
    {UINT32BE, "80000000ffffffff00000000ffffffff00000000a00000006000000080000000",
     {0, MAX32, -1, MAX32, -1, 0.25f, -0.25f, 0}},
    {FLOAT32LE, "000000000000803f000080bf00000040000000c00000803e000080be0000c07f",
     {0, 1, -1, 2, -2, 0.25f, -0.25f, NOT_A_NUMBER}},
};

// Two lowercase digits per byte, high nibble first, matching the spelling of the table.
std::string toHex(std::vector<uint8_t> const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Reads two digits at a time; a trailing odd digit is ignored.
std::vector<uint8_t> fromHex(std::string const& hex) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// NaN compares unequal to everything, itself included, so an expected NaN is checked with isnan; a
// size mismatch ends this helper before any indexing.
void expectSameSamples(std::vector<float> const& actual, std::vector<float> const& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "sample " << i;
        else
            EXPECT_EQ(actual[i], expected[i]) << "sample " << i;
    }
}

TEST(SampleConverters, WriteAndReadEveryFormatExactly) {
    for (FormatCase const& c : FORMAT_CASES) {
        SCOPED_TRACE(c.format.name);
        unsigned const n = unsigned(ENGINE_VALUES.size());
        // Prefilled with 0xAA so a byte the converter failed to write shows up in the hex.
        std::vector<uint8_t> device(n * c.format.width, 0xAA);
        c.format.ioTo(ENGINE_VALUES.data(), 0, 1, device.data(), 1, 0, n);
        EXPECT_EQ(toHex(device), c.bytes);

        std::vector<float> readBack(n, 99.0f);
        // Reading starts from the table's bytes, not from the ones just written, so each direction
        // is checked on its own.
        std::vector<uint8_t> const written = fromHex(c.bytes);
        c.format.toIo(readBack.data(), 0, 1, written.data(), 1, 0, n);
        expectSameSamples(readBack, c.readBack);
    }
}

// Nearest value, halves away from zero: half a step is the step, just under it is nothing.
TEST(SampleConverters, WritingRoundsToTheNearestStep) {
    // One 16-bit step. The last cases sit at the ends of the range: 32766.5 steps rounds up to
    // 32767, -32767.5 rounds away to -32768, and -32768.4 becomes -32768.9 before truncation,
    // which is still -32768.
    float const step = 1.0f / 32768.0f;
    struct Case {
        float value;
        int16_t written;
    } const cases[] = {
        {0.5f * step, 1},      {-0.5f * step, -1},     {0.49f * step, 0},  {-0.49f * step, 0},
        {1.5f * step, 2},      {-1.5f * step, -2},     {32766.5f * step, 32767}, {-32767.5f * step, -32768},
        {-32768.4f * step, -32768},
    };
    for (Case const& c : cases) {
        // Any value other than the expected one, including an untouched 0x5555, fails.
        int16_t written = 0x5555;
        convertIoToInt16LE(&c.value, 0, 1, &written, 1, 0, 1);
        EXPECT_EQ(written, c.written) << c.value / step << " steps";
    }
}

// Engine channel 1 of 3 interleaved, every second device sample from the second one: nothing
// outside those positions is touched.
TEST(SampleConverters, StepOffsetAndStrideCountSamplesNotBytes) {
    // Engine positions 1 and 4 are channel 1 of two frames of three channels.
    float const io[] = {9, 0.5f, 9, 9, -0.5f, 9};
    std::vector<uint8_t> device(6 * 3, 0xEE);
    // Two samples with device step 2 and offset 1 land on device samples 1 and 3, at bytes 3 and
    // 9. 0.5 is 0x400000, which becomes 0xc00000 with the top bit flipped; -0.5 masks to 0xc00000
    // and flips to 0x400000.
    convertIoToUInt24BE(io, 1, 3, device.data(), 2, 1, 2);
    EXPECT_EQ(toHex(device), "eeeeeec00000eeeeee400000eeeeeeeeeeee");

    float back[6] = {7, 7, 7, 7, 7, 7};
    convertUInt24BEToIo(back, 1, 3, device.data(), 2, 1, 2);
    EXPECT_EQ(std::vector<float>(back, back + 6), (std::vector<float>{7, 0.5f, 7, 7, -0.5f, 7}));
}

// A ramp of values that land exactly on the format's steps (sox and we then agree to the bit),
// from beyond -1.0 to beyond +1.0, through sox in both directions.
class SoxReference : public ::testing::TestWithParam<Format> {};

// Builds 8201 values for k from -4100 to 4100: k / 4096 of full scale plus 0.37 k steps, rounded
// to a whole step. For two bytes, k = 4100 gives 32800 + 1517 = 34317 steps, about 1.047, past
// full scale; k = 1 gives 8 steps.
std::vector<float> rampForWidth(unsigned width) {
    // Steps a 32-bit sample can take in single precision without rounding.
    double const resolution = width == 2 ? 32768.0 : 8388608.0;
    std::vector<float> ramp;
    for (int k = -4100; k <= 4100; ++k)
        ramp.push_back(float(std::round(k * resolution / 4096.0 + 0.37 * k) / resolution));
    return ramp;
}

// The ramp's floats as raw bytes in memory order, to be written to a file for sox.
std::vector<uint8_t> bytesOf(std::vector<float> const& samples) {
    std::vector<uint8_t> bytes(samples.size() * sizeof(float));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// sox options for a raw mono stream in the format, e.g. UInt24BE gives -e unsigned-integer -b 24
// -B.
std::vector<std::string> soxRawArguments(Format const& format) {
    return {"-t", "raw", "-r", "48000", "-c", "1", "-e", format.soxEncoding, "-b", std::to_string(format.width * 8),
            format.bigEndian ? "-B" : "-L"};
}

std::vector<std::string> soxFloatArguments() {
    return {"-t", "raw", "-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32", "-L"};
}

// Runs sox with -D, so it adds no dither that would change the low bits, from one raw file to
// another; a nonzero exit fails with sox's standard error.
void runSox(std::vector<std::string> const& input, std::string const& from, std::vector<std::string> const& output,
            std::string const& to) {
    std::vector<std::string> argv = {SOX, "-D", "-V1"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.push_back(from);
    argv.insert(argv.end(), output.begin(), output.end());
    argv.push_back(to);
    base::core::testing::ChildResult const result = base::core::testing::runChild(argv);
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
}

// First sox turns the ramp into device bytes, which must equal ioTo's output byte for byte. Then
// sox reads those bytes back as floats, which must equal toIo on our bytes, the same bytes once
// the first check passes.
TEST_P(SoxReference, AgreesWithSoxOnARampThroughTheWholeRange) {
    Format const& format = GetParam();
    base::core::testing::TempDirectory const folder;
    std::vector<float> const ramp = rampForWidth(format.width);
    unsigned const n = unsigned(ramp.size());
    base::core::testing::writeFileBytes(folder.file("ramp.f32"),
                                        std::string(reinterpret_cast<char const*>(bytesOf(ramp).data()), n * 4));

    runSox(soxFloatArguments(), folder.file("ramp.f32"), soxRawArguments(format), folder.file("sox.raw"));
    std::string const soxDevice = base::core::testing::readFileBytes(folder.file("sox.raw"));
    std::vector<uint8_t> ours(n * format.width);
    format.ioTo(ramp.data(), 0, 1, ours.data(), 1, 0, n);
    ASSERT_EQ(soxDevice.size(), ours.size());
    EXPECT_EQ(toHex(std::vector<uint8_t>(soxDevice.begin(), soxDevice.end())), toHex(ours));

    runSox(soxRawArguments(format), folder.file("sox.raw"), soxFloatArguments(), folder.file("sox.f32"));
    std::string const soxFloats = base::core::testing::readFileBytes(folder.file("sox.f32"));
    // sox must return exactly one float per ramp value before the bytes are copied into expected.
    ASSERT_EQ(soxFloats.size(), n * sizeof(float));
    std::vector<float> expected(n);
    std::memcpy(expected.data(), soxFloats.data(), soxFloats.size());
    std::vector<float> back(n);
    format.toIo(back.data(), 0, 1, ours.data(), 1, 0, n);
    expectSameSamples(back, expected);
}

// The float format is left out: its converters copy bits, which the exact table already covers.
INSTANTIATE_TEST_SUITE_P(IntegerFormats, SoxReference,
                         ::testing::Values(INT16LE, INT16BE, UINT16LE, UINT16BE, INT24LE, INT24BE, UINT24LE, UINT24BE,
                                           INT32LE, INT32BE, UINT32LE, UINT32BE),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
