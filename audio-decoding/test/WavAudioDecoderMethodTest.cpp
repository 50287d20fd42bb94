/*
 * Tests WavAudioDecoderMethod, the singleton reached through getInstance, by feeding it WAV bytes
 * built with WavFileBuilder and opened either from a temporary file or from a RecordingInputStream
 * that may be non-seekable. Broken headers must throw a precise message of some type other than
 * AudioFormatNotDirectlySupportedException. Readable headers in sample formats the decoder does
 * not convert must throw exactly that type. Accepted files are checked for shape, recording state
 * and decoded values, and the RF64 cases are compared with what libsndfile reads. Those cases
 * write real files to temp paths and use POSIX truncate.
 */
#include "RecordingInputStream.h"
#include "SndfileReference.h"
#include "TestPaths.h"
#include "ThrownMessage.h"
#include "WavFileBuilder.h"

#include "dsp/AudioFormatNotDirectlySupportedException.h"
#include "dsp/WavAudioDecoderMethod.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <typeinfo>

using base::core::InputStream;
using base::core::SmartPtr;
using dsp::AudioFrameReader;
using dsp::WavAudioDecoderMethod;
using dsp::test::int16Ramp;
using dsp::test::RecordingInputStream;
using dsp::test::thrownMessage;
using dsp::test::WavFileBuilder;

namespace {

// Format tags as the fmt chunk stores them; fmtExtensible takes the same values to choose its
// subformat.
constexpr uint16_t PCM = 1, FLOAT = 3;

// Opens the bytes as a file, through the whole chain a user's open goes through.
SmartPtr<AudioFrameReader> openAsFile(std::vector<uint8_t> const& bytes) {
    // The file is removed as soon as open returns, so later reads in the tests depend on what the
    // reader obtained during open. On POSIX, an open descriptor stays readable after unlink.
    std::string path = dsp::test::tempPath("header.wav");
    dsp::test::writeFile(path, bytes);
    SmartPtr<AudioFrameReader> reader = WavAudioDecoderMethod::getInstance().open(base::core::String(path), 0);
    std::remove(path.c_str());
    return reader;
}

// With seekable false the stream acts like a pipe, whose length is unknown. The decoder then has
// only the header's sizes to go on.
SmartPtr<AudioFrameReader> openFromStream(std::vector<uint8_t> bytes, bool seekable) {
    SmartPtr<InputStream> stream(new RecordingInputStream(std::move(bytes), seekable));
    return WavAudioDecoderMethod::getInstance().open(stream);
}

// The content of these bytes never matters to the header tests; n only sets how many bytes the
// chunk holds.
std::vector<uint8_t> bytesOf(size_t n) { return std::vector<uint8_t>(n, 0x11); }

// The type is stored as typeid's implementation-defined name. thrownMessage reports the caught
// exception's type the same way, so the two names match within one build.
std::string const kNotSupported = typeid(dsp::AudioFormatNotDirectlySupportedException).name();

}  // namespace

// Every broken header must throw a precise message of a type other than the not-supported
// exception. This keeps corrupt files apart from files that merely use a format this decoder does
// not convert.
TEST(WavAudioDecoderMethod, RefusesHostileHeadersWithAClearMessage) {
    struct Case {
        char const* name;
        std::vector<uint8_t> bytes;
        char const* message;
    };
    // Block alignment is checked against the frame size the other fields imply. For example, 65535
    // channels of 64 bits need 65535 × 8 = 524280 bytes per frame, too wide for the 16-bit field,
    // so that value is reported even though the file gives 0.
    Case const cases[] = {
        {"empty file", {}, "End of stream"},
        {"cut inside the container header", {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'A'}, "End of stream"},
        {"unknown container id", WavFileBuilder("RIFX").fmt(PCM, 2, 44100, 4, 16).data(bytesOf(8)).bytes(),
         "Unsupported RIFF type in header"},
        {"channel count 0", WavFileBuilder().fmt(PCM, 0, 44100, 4, 16).data(bytesOf(8)).bytes(),
         "Invalid channel count in wav file: 0"},
        {"channel count 0 and block alignment 0", WavFileBuilder().fmt(PCM, 0, 44100, 0, 16).data(bytesOf(8)).bytes(),
         "Invalid channel count in wav file: 0"},
        {"sample rate 0", WavFileBuilder().fmt(PCM, 2, 0, 4, 16).data(bytesOf(8)).bytes(),
         "Invalid sample rate in wav file: 0"},
        {"sample rate beyond 31 bits", WavFileBuilder().fmt(PCM, 2, 0x80000000u, 4, 16).data(bytesOf(8)).bytes(),
         "Invalid sample rate in wav file: 2147483648"},
        {"frame wider than 65535 bytes", WavFileBuilder().fmt(FLOAT, 65535, 8000, 0, 64).data(bytesOf(8)).bytes(),
         "Invalid block alignment in wav file: 524280"},
        {"format chunk of 14 bytes", WavFileBuilder().fmt(PCM, 2, 44100, 4, 16, 14).data(bytesOf(8)).bytes(),
         "End of stream"},
        {"extensible chunk cut before its GUID", WavFileBuilder().fmt(0xFFFE, 2, 44100, 4, 16, 24).data(bytesOf(8)).bytes(),
         "End of stream"},
        {"no data chunk", WavFileBuilder().fmt(PCM, 2, 44100, 4, 16).chunk("LIST", bytesOf(3)).bytes(),
         "No data chunk found in wav file"},
        {"data before the format", WavFileBuilder().data(bytesOf(8)).fmt(PCM, 2, 44100, 4, 16).bytes(),
         "No format chunk found before data chunk"},
        {"RF64 without ds64", WavFileBuilder("RF64").fmt(PCM, 2, 44100, 4, 16).data(bytesOf(8)).bytes(),
         "No ds64 chunk found for riff 64"},
        {"RF64 with ds64 after data",
         WavFileBuilder("RF64").fmt(PCM, 2, 44100, 4, 16).data(bytesOf(8)).ds64(2).bytes(),
         "No ds64 chunk found for riff 64"},
        {"chunk size 0xFFFFFFFF before the format",
         WavFileBuilder().chunkWithSize("LIST", 0xFFFFFFFF, bytesOf(4)).fmt(PCM, 2, 44100, 4, 16).data(bytesOf(8)).bytes(),
         "No data chunk found in wav file"},
        {"chunk longer than the file",
         WavFileBuilder().fmt(PCM, 2, 44100, 4, 16).chunkWithSize("LIST", 100000, bytesOf(10)).bytes(),
         "No data chunk found in wav file"},
        {"chunk id that is not UTF-8", WavFileBuilder().chunk("\xC3\x28\xA0\xA1", bytesOf(2)).fmt(PCM, 1, 8000, 2, 16).bytes(),
         "Invalid UTF8 encoding"},
        {"ds64 cut short", WavFileBuilder("RF64").chunk("ds64", bytesOf(12)).bytes(), "End of stream"},
    };
    for (auto const& c : cases) {
        // Labels any failure inside this iteration with the case name.
        SCOPED_TRACE(c.name);
        std::string type;
        EXPECT_EQ(c.message, thrownMessage([&] { openAsFile(c.bytes); }, &type));
        // A broken header must not come out as the not-supported exception, which marks a
        // well-formed file in a format the decoder does not convert.
        EXPECT_NE(kNotSupported, type);
    }
}

// Each of these headers is well formed but names a sample format the decoder has no conversion
// for: odd bit depths, float at 16 bits, A-law, or an extensible GUID it does not know.
TEST(WavAudioDecoderMethod, ReportsFormatsItDoesNotConvertWithItsOwnException) {
    struct Case {
        char const* name;
        std::vector<uint8_t> bytes;
    };
    Case const cases[] = {
        {"PCM of 12 bits", WavFileBuilder().fmt(PCM, 1, 8000, 2, 12).data(bytesOf(4)).bytes()},
        {"float of 16 bits", WavFileBuilder().fmt(FLOAT, 1, 8000, 2, 16).data(bytesOf(4)).bytes()},
        {"A-law", WavFileBuilder().fmt(6, 1, 8000, 1, 8).data(bytesOf(4)).bytes()},
        {"extensible PCM of 20 bits", WavFileBuilder().fmtExtensible(1, 8000, 3, 20, PCM).data(bytesOf(6)).bytes()},
        {"extensible with another GUID", WavFileBuilder().fmtExtensible(1, 8000, 2, 16, 2).data(bytesOf(4)).bytes()},
        {"extensible with a foreign GUID tail", WavFileBuilder().fmtExtensible(1, 8000, 2, 16, PCM, 1).data(bytesOf(4)).bytes()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string type;
        EXPECT_EQ("Audio format not directly supported", thrownMessage([&] { openAsFile(c.bytes); }, &type));
        EXPECT_EQ(kNotSupported, type);
    }
    // clone() called through the base Exception pointer must return the derived type with the same
    // message. A copy sliced down to the base class would fail the dynamic_cast.
    dsp::AudioFormatNotDirectlySupportedException original;
    SmartPtr<base::core::Exception> clone(original.clone());
    EXPECT_NE(nullptr, dynamic_cast<dsp::AudioFormatNotDirectlySupportedException*>(clone.get()));
    EXPECT_EQ("Audio format not directly supported", clone->getMessage().getStdString());
}

TEST(WavAudioDecoderMethod, TakesTheShapeOfTheFile) {
    struct Case {
        char const* name;
        std::vector<uint8_t> bytes;
        uint32_t channels;
        int32_t sampleRate;
        int64_t frames;
    };
    // The frame count is the data size divided by the block alignment, capped by what the file
    // holds. For example, 1001 / 4 gives 250 and drops the partial frame, and 1002 / 6 gives 167.
    // An alignment of 0 becomes 2 × 16 / 8 = 4. A second fmt with an unknown tag still takes
    // effect for channels and rate: 40 / 4 = 10 frames. Sizes of 0xFFFFFFFF or 0x7FFFF000 are
    // capped by the bytes actually present: 400 / 4 = 100. RF64's ds64 size of 14 gives 7 frames.
    Case const cases[] = {
        {"16-bit stereo, 1000 bytes", WavFileBuilder().fmt(PCM, 2, 44100, 4, 16).data(bytesOf(1000)).bytes(), 2, 44100, 250},
        {"a trailing partial frame", WavFileBuilder().fmt(PCM, 2, 44100, 4, 16).data(bytesOf(1001)).bytes(), 2, 44100, 250},
        {"block alignment 0 is raised to the frame size",
         WavFileBuilder().fmt(PCM, 2, 44100, 0, 16).data(bytesOf(1000)).bytes(), 2, 44100, 250},
        {"block alignment 6 pads 16-bit stereo frames",
         WavFileBuilder().fmt(PCM, 2, 44100, 6, 16).data(bytesOf(1002)).bytes(), 2, 44100, 167},
        {"form type other than WAVE", WavFileBuilder().formType("AIFF").fmt(PCM, 1, 8000, 1, 8).data(bytesOf(9)).bytes(),
         1, 8000, 9},
        {"odd LIST before the format",
         WavFileBuilder().chunk("LIST", bytesOf(3)).fmt(PCM, 1, 22050, 2, 16).data(bytesOf(20)).bytes(), 1, 22050, 10},
        {"a non-ASCII but valid chunk id is skipped",
         WavFileBuilder().chunk("\xC3\xA9xy", bytesOf(2)).fmt(PCM, 1, 8000, 2, 16).data(bytesOf(4)).bytes(), 1, 8000, 2},
        {"chunks after data are never read",
         WavFileBuilder().fmt(PCM, 1, 8000, 2, 16).data(bytesOf(4)).fmt(PCM, 0, 0, 0, 12).bytes(), 1, 8000, 2},
        {"second format chunk of an unknown tag keeps the first sample format",
         WavFileBuilder().fmt(PCM, 1, 8000, 2, 16).fmt(0x55, 2, 32000, 4, 0).data(bytesOf(40)).bytes(), 2, 32000, 10},
        {"ffmpeg to a pipe: size 0xFFFFFFFF",
         WavFileBuilder().containerSize(0xFFFFFFFF).fmt(PCM, 2, 48000, 4, 16).dataWithSize(0xFFFFFFFF, bytesOf(400)).bytes(),
         2, 48000, 100},
        {"sox to a pipe: size 0x7FFFF000",
         WavFileBuilder().fmt(PCM, 2, 48000, 4, 16).dataWithSize(0x7FFFF000, bytesOf(402)).bytes(), 2, 48000, 100},
        {"truncated file", WavFileBuilder().fmt(PCM, 1, 8000, 2, 16).dataWithSize(2000, bytesOf(20)).bytes(), 1, 8000, 10},
        {"RF64 counts from ds64", WavFileBuilder("RF64").ds64(7, 14).fmt(PCM, 1, 8000, 2, 16).dataWithSize(0xFFFFFFFF, bytesOf(14)).bytes(),
         1, 8000, 7},
        {"RF64 claiming more than the file holds",
         WavFileBuilder("RF64").ds64(5000000000ull, 10000000000ull).fmt(PCM, 1, 8000, 2, 16).dataWithSize(0xFFFFFFFF, bytesOf(14)).bytes(),
         1, 8000, 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<AudioFrameReader> reader = openAsFile(c.bytes);
        EXPECT_EQ(c.channels, reader->getChannelCount());
        EXPECT_EQ(c.sampleRate, reader->getSampleRate());
        EXPECT_EQ(c.frames, reader->getFrameCount());
        // Only the recording containers, RREC and RR64, open as recordings.
        EXPECT_FALSE(reader->isBeingRecorded());
    }
}

// Writers put chunks after the data (a LIST of tags), and not all of them fill in the ds64 sample
// count as the number of frames: the frames end with the data chunk. Its size is in ds64 and in
// its own 32-bit word, which says 0xFFFFFFFF when it defers to ds64; libsndfile and ffmpeg read
// ds64's size alone, sox the chunk's own word unless it defers. Where both give a size, the
// smaller holds (as libsndfile where ds64's is smaller, as sox where the chunk's is), and a 0 is
// one the writer never filled in when the other says more. Every frame read is the frame that
// libsndfile reads from the same samples under a clean header.
TEST(WavAudioDecoderMethod, Rf64FramesEndWithTheDataChunk) {
    // The value a data chunk's own size word holds when it leaves the size to ds64.
    constexpr uint32_t kInDs64 = 0xFFFFFFFF;
    struct Case {
        char const* name;
        uint64_t sampleCount;
        uint64_t dataSize;
        uint32_t chunkSize;
        int64_t frames;
    };
    // Frames are bytes / 4 for 16-bit stereo, so 16000 gives 4000 and 8000 gives 2000. A sample
    // count caps the frames only when it is smaller (3000 or 2000). A count of 8000 is all
    // channels' samples and still gives 4000.
    Case const cases[] = {
        {"the frame count", 4000, 16000, kInDs64, 4000},
        {"samples of all channels", 8000, 16000, kInDs64, 4000},
        {"no sample count", 0, 16000, kInDs64, 4000},
        {"a sample count short of the data", 3000, 16000, kInDs64, 3000},
        {"no data size", 4000, 0, kInDs64, 0},
        {"no ds64 data size, the chunk's own", 4000, 0, 16000, 4000},
        {"no ds64 sizes, the chunk's own", 0, 0, 16000, 4000},
        {"a sample count short of the chunk's size", 2000, 0, 16000, 2000},
        {"the same size in both", 4000, 16000, 16000, 4000},
        {"a chunk size short of ds64's", 4000, 16000, 8000, 2000},
        {"a ds64 data size short of the chunk's", 4000, 8000, 16000, 2000},
        {"a chunk size of 0 beside ds64's", 4000, 16000, 0, 4000},
        {"no data size anywhere", 4000, 0, 0, 0},
    };
    // The payload of a LIST chunk holding one INFO ISFT entry: 13 characters plus a terminating
    // zero make its 14 bytes. Placed after the data, these bytes must never be counted as frames.
    std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 14, 0, 0, 0};
    for (char c : std::string("Lavf59.27.100"))
        list.push_back(uint8_t(c));
    list.push_back(0);
    // Every file carries the same 4000-frame stereo ramp and the trailing LIST. Only the three
    // size fields vary between cases.
    auto const rf64 = [&](uint64_t sampleCount, uint64_t dataSize, uint32_t chunkSize) {
        return WavFileBuilder("RF64")
            .ds64(sampleCount, dataSize)
            .fmt(PCM, 2, 8000, 4, 16)
            .dataWithSize(chunkSize, int16Ramp(4000, 2))
            .chunk("LIST", list);
    };
    std::string const clean = dsp::test::tempPath("rf64-clean.wav");
    // A header whose sizes agree, so libsndfile's decoding serves as the reference for each case's
    // samples.
    rf64(4000, 16000, kInDs64).writeTo(clean);
    dsp::test::SndfileAudio const reference = dsp::test::readWithSndfile(clean);
    // Asserted so that the comparison below never runs past the end of the reference.
    ASSERT_EQ(4000, reference.frames);
    std::string const path = dsp::test::tempPath("rf64-list.wav");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        rf64(c.sampleCount, c.dataSize, c.chunkSize).writeTo(path);
        SmartPtr<AudioFrameReader> reader = WavAudioDecoderMethod::getInstance().open(base::core::String(path), 0);
        EXPECT_EQ(c.frames, reader->getFrameCount());
        // Room for 5000 frames, more than any case expects, so the read stops at the reader's own
        // frame count and not at the buffer's end.
        std::vector<float> floats(2 * 5000);
        uint32_t const read = reader->readAsManyInterleavedFloatFramesAsPossible(floats.data(), 5000);
        EXPECT_EQ(uint32_t(c.frames), read);
        // Limits the comparison to frames both read and expected, so a wrong count does not also
        // walk past the data read.
        int64_t const compared = std::min<int64_t>(read, c.frames);
        EXPECT_TRUE(std::equal(reference.floats.begin(), reference.floats.begin() + 2 * compared, floats.begin()));
    }
}

// An RF64 file beyond 4 GiB whose data chunk's 32-bit word holds what fits of its size, or a size
// its writer stopped updating there, has the frames ds64 gives, as libsndfile reads it. The file
// is sparse: only its header and its last frames take room on the disk.
TEST(WavAudioDecoderMethod, Rf64BeyondFourGibHasTheFramesOfItsDs64Size) {
    // Sizes: frames = 2^30 + 4000 = 1073745824, and 16-bit stereo takes 4 bytes per frame, giving
    // 4294983296 bytes.
    uint64_t const frames = (uint64_t(1) << 30) + 4000;  // 16-bit stereo: 4 GiB and 16000 bytes
    uint64_t const dataSize = frames * 4;
    std::vector<uint8_t> const lastFrames = int16Ramp(4000, 2, 1);
    std::vector<float> expected;
    // Expected values decode each little-endian int16 and divide by 32768.
    for (size_t i = 0; i < lastFrames.size(); i += 2)
        expected.push_back(int16_t(lastFrames[i] | lastFrames[i + 1] << 8) / 32768.0f);
    // uint32_t(dataSize) keeps the low 32 bits, which is 16000, the part of the size that fits.
    // 0xFFFFF000 is a size that stopped short of the real one.
    for (uint32_t chunkSize : {uint32_t(dataSize), uint32_t(0xFFFFF000)}) {
        SCOPED_TRACE(chunkSize);
        std::vector<uint8_t> const header =
            WavFileBuilder("RF64").ds64(frames, dataSize).fmt(PCM, 2, 48000, 4, 16).dataWithSize(chunkSize, {}).bytes();
        std::string const path = dsp::test::tempPath("rf64-beyond-4-gib.wav");
        dsp::test::writeFile(path, header);
        // truncate grows the file with a hole up to the start of the last frames. The append below
        // then brings the file to header plus dataSize bytes.
        ASSERT_EQ(0, truncate(path.c_str(), off_t(header.size() + dataSize - lastFrames.size())));
        dsp::test::writeFile(path, lastFrames, true);

        SF_INFO info{};
        // libsndfile is opened only to fill info.frames, the count the reader must match.
        SNDFILE* const file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, file);
        sf_close(file);
        SmartPtr<AudioFrameReader> reader = WavAudioDecoderMethod::getInstance().open(base::core::String(path), 0);
        EXPECT_EQ(int64_t(frames), info.frames);
        EXPECT_EQ(int64_t(frames), reader->getFrameCount());
        // Seeks to 4000 frames before the end; asking for 4001 checks that the read stops at the
        // last frame.
        reader->seekToFrame(frames - 4000);
        std::vector<float> floats(2 * 4001);
        // Shrinking to the frames actually read makes the comparison check the count as well as
        // the values.
        floats.resize(2 * size_t(reader->readAsManyInterleavedFloatFramesAsPossible(floats.data(), 4001)));
        EXPECT_EQ(expected, floats);
        std::remove(path.c_str());
    }
}

// Without a stream length, the header's counts stand as given. ds64 gives 5000000000 frames.
// 0xFFFFFFFF / 4 rounds down to 0x3FFFFFFF. Reads still end where the bytes do, after 400 / 4 =
// 100 frames.
TEST(WavAudioDecoderMethod, KeepsTheHeaderCountWhenTheStreamHasNoLength) {
    auto rf64 = WavFileBuilder("RF64").ds64(5000000000ull, 10000000000ull).fmt(PCM, 1, 8000, 2, 16).dataWithSize(0xFFFFFFFF, bytesOf(14));
    EXPECT_EQ(5000000000ll, openFromStream(rf64.bytes(), false)->getFrameCount());
    auto riff = WavFileBuilder().fmt(PCM, 2, 48000, 4, 16).dataWithSize(0xFFFFFFFF, bytesOf(400));
    SmartPtr<AudioFrameReader> reader = openFromStream(riff.bytes(), false);
    EXPECT_EQ(0x3FFFFFFF, reader->getFrameCount());
    std::vector<float> out(2 * 1024);
    EXPECT_EQ(100u, reader->readAsManyInterleavedFloatFramesAsPossible(out.data(), 1024));  // the data ends first
}

// Each single sample must decode to the expected float. 8-bit PCM is unsigned around 128: (0xC0 −
// 128) / 128 = 0.5. The wider PCM depths divide by 2^(bits−1): for example, 0x4000 / 32768 = 0.5.
TEST(WavAudioDecoderMethod, SelectsTheSampleFormatByTagGuidAndBits) {
    struct Case {
        char const* name;
        WavFileBuilder file;
        std::vector<uint8_t> sample;
        float expected;
    };
    std::vector<uint8_t> const half24 = {0x00, 0x00, 0x40}, threeQuarters64 = {0, 0, 0, 0, 0, 0, 0xE8, 0x3F};
    Case const cases[] = {
        {"PCM 8", WavFileBuilder().fmt(PCM, 1, 8000, 1, 8), {0xC0}, 0.5f},
        {"PCM 16", WavFileBuilder().fmt(PCM, 1, 8000, 2, 16), {0x00, 0x40}, 0.5f},
        {"PCM 24", WavFileBuilder().fmt(PCM, 1, 8000, 3, 24), half24, 0.5f},
        {"PCM 32", WavFileBuilder().fmt(PCM, 1, 8000, 4, 32), {0, 0, 0, 0x40}, 0.5f},
        {"float 32", WavFileBuilder().fmt(FLOAT, 1, 8000, 4, 32), {0, 0, 0, 0x3F}, 0.5f},
        {"float 64", WavFileBuilder().fmt(FLOAT, 1, 8000, 8, 64), threeQuarters64, 0.75f},
        {"extensible PCM 24", WavFileBuilder().fmtExtensible(1, 8000, 3, 24, PCM), half24, 0.5f},
        {"extensible float 64", WavFileBuilder().fmtExtensible(1, 8000, 8, 64, FLOAT), threeQuarters64, 0.75f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so its builder is copied before data() is chained onto it.
        WavFileBuilder file = c.file;
        SmartPtr<AudioFrameReader> reader = openAsFile(file.data(c.sample).bytes());
        // A value no case expects, so a read that writes nothing fails the check.
        float value = -9.0f;
        ASSERT_EQ(1u, reader->readInterleavedFloatFrames(&value, 1));
        EXPECT_EQ(c.expected, value);
    }
}

// Each 6-byte frame ends in the padding word 0x7777, which must never show up in any output. Seeks
// must move in steps of 6 bytes.
TEST(WavAudioDecoderMethod, ConvertsPaddedFramesFromTheirRealOffsets) {
    // 16-bit stereo in 6-byte frames: two samples and two bytes of padding each.
    std::vector<uint8_t> data;
    for (int16_t f = 0; f < 5; ++f)
        for (int16_t v : {int16_t(1000 * f + 1), int16_t(-1000 * f - 2), int16_t(0x7777)})
            data.insert(data.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
    auto bytes = WavFileBuilder().fmt(PCM, 2, 44100, 6, 16).data(data).bytes();

    SmartPtr<AudioFrameReader> reader = openAsFile(bytes);
    std::vector<int16_t> shorts(10);
    ASSERT_EQ(5u, reader->readInterleaved16BitFrames(shorts.data(), 5, 16));
    EXPECT_EQ((std::vector<int16_t>{1, -2, 1001, -1002, 2001, -2002, 3001, -3002, 4001, -4002}), shorts);

    // Frame 1 starts at byte 6, so this read yields frames 1 and 2.
    reader->seekToFrame(1);
    std::vector<float> floats(4);
    ASSERT_EQ(2u, reader->readInterleavedFloatFrames(floats.data(), 2));
    EXPECT_EQ((std::vector<float>{1001 / 32768.0f, -1002 / 32768.0f, 2001 / 32768.0f, -2002 / 32768.0f}), floats);

    reader->seekToFrame(3);
    std::vector<float> left(3, 9.0f), right(3, 9.0f);
    float* channels[] = {left.data(), right.data()};
    // Writes start at index 1 of each channel array, leaving the 9.0f at index 0. Of the 5 frames
    // requested, only frames 3 and 4 remain.
    ASSERT_EQ(2u, reader->readFrames(channels, 1, 5));
    EXPECT_EQ((std::vector<float>{9.0f, 3001 / 32768.0f, 4001 / 32768.0f}), left);
    EXPECT_EQ((std::vector<float>{9.0f, -3002 / 32768.0f, -4002 / 32768.0f}), right);
}

TEST(WavAudioDecoderMethod, RecordingContainersGiveARecordingReader) {
    auto rrec = WavFileBuilder("RREC").fmt(PCM, 2, 44100, 4, 16).dataWithSize(0, int16Ramp(10, 2));
    // As a file, an RREC reader is a recording, and its frame count comes from the file's length:
    // 40 bytes / 4 = 10. The size word of 0 is not used.
    SmartPtr<AudioFrameReader> fromFile = openAsFile(rrec.bytes());
    EXPECT_TRUE(fromFile->isBeingRecorded());
    EXPECT_EQ(10, fromFile->getFrameCount());  // from the length, not the size word

    // From a pipe, the same bytes give a plain reader whose count comes from the size word alone,
    // which is 0.
    SmartPtr<AudioFrameReader> fromPipe = openFromStream(rrec.bytes(), false);
    EXPECT_FALSE(fromPipe->isBeingRecorded());
    EXPECT_EQ(0, fromPipe->getFrameCount());

    // A recording's sizes, the data chunk's word among them, tell what was there when written.
    for (uint32_t sizeWord : {0xFFFFFFFFu, 0u, 8u}) {
        SCOPED_TRACE(sizeWord);
        auto rr64 = WavFileBuilder("RR64").ds64(3).fmt(PCM, 2, 44100, 4, 16).dataWithSize(sizeWord, int16Ramp(10, 2));
        // As a file, RR64 also counts from the length, whatever the size word says. From a stream
        // it takes ds64's count of 3.
        SmartPtr<AudioFrameReader> rf = openAsFile(rr64.bytes());
        EXPECT_TRUE(rf->isBeingRecorded());
        EXPECT_EQ(10, rf->getFrameCount());
        EXPECT_EQ(3, openFromStream(rr64.bytes(), false)->getFrameCount());
    }
}

// The name must end in ".wav" in any letter case; a bare ".wav" counts. Anything after the suffix,
// a missing dot, or a non-ASCII letter inside it is refused.
TEST(WavAudioDecoderMethod, AcceptsWavSuffixesOnly) {
    auto& wav = WavAudioDecoderMethod::getInstance();
    EXPECT_EQ("Wav", wav.getName().getStdString());
    EXPECT_EQ("wav", wav.getDefaultExtension().getStdString());
    for (char const* path : {"take.wav", "TAKE.WAV", ".wav", "/a/b.WaV"})
        EXPECT_TRUE(wav.supportsFileName(base::core::String(path))) << path;
    for (char const* path : {"take.wave", "wav", "x.wa", "", "a.wav ", "a.w\xC3\xA1v"})
        EXPECT_FALSE(wav.supportsFileName(base::core::String(path))) << path;
}
