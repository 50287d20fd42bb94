// Reads and seeks after the library failed on a damaged frame: the reader delivers the samples
// of the frame asked for or raises, and never samples of another position.

#include "FlacFrames.h"
#include "FlacTestFiles.h"
#include "FreshReaderCheck.h"
#include "ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using base::core::SmartPtr;
using dsp::AudioFrameReader;
using dsp::test::encodeFlac;
using dsp::test::openFlac;
using dsp::test::RawAudio;
using dsp::test::tempPath;
using dsp::test::thrownMessage;

namespace {

RawAudio sine(uint32_t frames, uint32_t channels, uint32_t sampleRate) {
    RawAudio audio{channels, 16, sampleRate, {}};
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            audio.samples.push_back(static_cast<int32_t>(
                std::lround(20000.0 * std::sin(2 * M_PI * (440.0 + 110 * c) * i / sampleRate))));
    return audio;
}

// The outcome of one read of up to `frames` frames: its error, or the floats it delivered.
struct Read {
    std::string error;
    std::vector<float> floats;
};

Read readSome(AudioFrameReader& reader, uint32_t frames) {
    Read read;
    read.floats.resize(size_t(frames) * reader.getChannelCount());
    uint32_t got = 0;
    read.error = thrownMessage([&] { got = reader.readInterleavedFloatFrames(read.floats.data(), frames); });
    if (read.error == "(nothing thrown)")
        read.error.clear();
    read.floats.resize(size_t(got) * reader.getChannelCount());
    return read;
}

// Reads until `frames` frames came, a read raised or the frames ended.
Read readUpTo(AudioFrameReader& reader, uint64_t frames) {
    Read all;
    while (all.error.empty() && all.floats.size() < frames * reader.getChannelCount()) {
        uint64_t const left = frames - all.floats.size() / reader.getChannelCount();
        Read const some = readSome(reader, uint32_t(std::min<uint64_t>(left, 4096)));
        all.error = some.error;
        all.floats.insert(all.floats.end(), some.floats.begin(), some.floats.end());
        if (some.floats.empty())
            break;
    }
    return all;
}

std::vector<float> floatsAt(RawAudio const& audio, uint64_t frame, size_t frames) {
    std::vector<float> out;
    for (size_t i = 0; i < frames * audio.channels; ++i)
        out.push_back(dsp::test::expectedFloat(audio.samples[frame * audio.channels + i], audio.bits));
    return out;
}

// 1.3 s of a 48 kHz stereo sine in blocks of 4096 frames, one byte of the fourth block flipped.
struct DamagedFourthBlock {
    RawAudio audio = sine(62400, 2, 48000);
    std::string path = tempPath("damaged-fourth-block.flac");

    DamagedFourthBlock() {
        encodeFlac(audio, path, "-b 4096");
        std::vector<uint8_t> bytes = dsp::test::readFileBytes(path);
        std::vector<size_t> const frames = dsp::test::flacFrameOffsets(bytes);
        if (frames.size() != 16)
            throw std::runtime_error("expected 16 frames, found " + std::to_string(frames.size()));
        bytes[(frames[3] + frames[4]) / 2] ^= 0xFF;
        dsp::test::writeFileBytes(path, bytes);
    }
};

constexpr uint64_t kDamagedStart = 3 * 4096;
constexpr uint64_t kDamagedEnd = 4 * 4096;

}  // namespace

TEST(FlacDamagedFrames, SeekAfterAFailedSeekAndReadDeliversTheFrameAskedFor) {
    DamagedFourthBlock const file;
    SmartPtr<AudioFrameReader> reader = openFlac(file.path);
    EXPECT_NE("(nothing thrown)", thrownMessage([&] { reader->seekToFrame(13000); }));
    EXPECT_NE("", readSome(*reader, 10).error);

    // Trying the damaged block again may fail again, but must not deliver another block.
    if (thrownMessage([&] { reader->seekToFrame(13000); }) == "(nothing thrown)") {
        Read const again = readSome(*reader, 10);
        if (again.error.empty()) {
            EXPECT_EQ(floatsAt(file.audio, 13000, 10), again.floats);
        }
    }
    for (uint64_t target : {16384u, 17000u, 13000u, 16384u + 4095u, 100u, 30000u}) {
        SCOPED_TRACE(target);
        if (target >= kDamagedStart && target < kDamagedEnd) {
            EXPECT_NE("(nothing thrown)", thrownMessage([&] { reader->seekToFrame(target); }));
            continue;
        }
        reader->seekToFrame(target);
        Read const read = readSome(*reader, 1);
        EXPECT_EQ("", read.error);
        EXPECT_EQ(floatsAt(file.audio, target, 1), read.floats);
    }
}

TEST(FlacDamagedFrames, ReadsAfterAFailedReadKeepTheirPosition) {
    DamagedFourthBlock const file;
    SmartPtr<AudioFrameReader> reader = openFlac(file.path);
    uint64_t position = 0;
    std::string firstError;
    while (firstError.empty()) {
        Read const read = readSome(*reader, 1000);
        firstError = read.error;
        ASSERT_TRUE(!read.floats.empty() || !read.error.empty()) << "ended at " << position;
        EXPECT_EQ(floatsAt(file.audio, position, read.floats.size() / 2), read.floats) << "at " << position;
        position += read.floats.size() / 2;
    }
    EXPECT_EQ(kDamagedStart, position);

    // Going on after the error: each read raises again or delivers the frames that follow the
    // last ones delivered.
    for (int i = 0; i < 6; ++i) {
        Read const read = readSome(*reader, 1000);
        if (!read.error.empty())
            continue;
        EXPECT_EQ(floatsAt(file.audio, position, read.floats.size() / 2), read.floats) << "at " << position;
        position += read.floats.size() / 2;
    }
    reader->seekToFrame(kDamagedEnd);
    for (position = kDamagedEnd; position < file.audio.samples.size() / 2;) {
        Read const read = readSome(*reader, 1000);
        ASSERT_EQ("", read.error) << "at " << position;
        ASSERT_EQ(floatsAt(file.audio, position, read.floats.size() / 2), read.floats) << "at " << position;
        position += read.floats.size() / 2;
    }
}

// Damage whose frame checksums were rewritten reaches the decoder's frame parsing. After any
// mix of failed and successful calls, every seek that delivers frames delivers those of a fresh
// reader sent straight to the same frame.
TEST(FlacDamagedFrames, SeeksOnDamagedFilesAgreeWithAFreshReader) {
    struct Source {
        char const* name;
        RawAudio audio;
        char const* options;
    };
    Source const sources[] = {
        {"stereo 16 bit, 4096-frame blocks", sine(30000, 2, 48000), "-b 4096"},
        {"mono 24 bit, 192-frame blocks", dsp::test::noise(12000, 1, 24), "-b 192"},
        {"three channels 8 bit, 1152-frame blocks", dsp::test::noise(10000, 3, 8), "-b 1152"},
    };
    std::mt19937 random(11);
    for (Source const& source : sources) {
        SCOPED_TRACE(source.name);
        std::string const path = tempPath("differential.flac");
        encodeFlac(source.audio, path, source.options);
        std::vector<uint8_t> const original = dsp::test::readFileBytes(path);
        std::vector<size_t> const frames = dsp::test::flacFrameOffsets(original);
        ASSERT_GT(frames.size(), 3u);
        uint64_t const total = source.audio.samples.size() / source.audio.channels;
        for (int variant = 0; variant < 40; ++variant) {
            SCOPED_TRACE(variant);
            std::vector<uint8_t> bytes = original;
            int const flips = std::uniform_int_distribution<int>(1, 6)(random);
            for (int i = 0; i < flips; ++i) {
                size_t const at = std::uniform_int_distribution<size_t>(frames.front(), bytes.size() - 1)(random);
                bytes[at] ^= static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(random));
            }
            dsp::test::fixFlacFrameChecksums(bytes.data(), bytes.size());
            dsp::test::writeFileBytes(path, bytes);
            SmartPtr<AudioFrameReader> reader;
            if (thrownMessage([&] { reader = openFlac(path); }) != "(nothing thrown)")
                continue;
            uint32_t const channels = reader->getChannelCount();
            for (int op = 0; op < 12; ++op) {
                uint32_t const count = std::uniform_int_distribution<uint32_t>(1, 3000)(random);
                if (op % 3 == 2) {  // reads straight on, into failures and past them
                    readSome(*reader, count);
                    continue;
                }
                uint64_t const target = std::uniform_int_distribution<uint64_t>(0, total)(random);
                if (thrownMessage([&] { reader->seekToFrame(target); }) != "(nothing thrown)")
                    continue;
                Read const read = readSome(*reader, count);
                if (read.error.empty() && !read.floats.empty()) {
                    EXPECT_EQ("", dsp::test::freshFlacReaderMismatch(bytes.data(), bytes.size(), target, channels,
                                                                     read.floats));
                }
            }
        }
    }
}

// A frame missing and a seek point past the end: libFLAC's search, sent past the end, gives up in
// memory, where that position is refused, and went on to settle by the frames' numbers in a file,
// where it is not. A seek must land alike whatever the stream, as a fresh reader's does.
TEST(FlacDamagedFrames, SeeksLandAlikeInAFileAndInMemory) {
    std::vector<uint8_t> const whole = dsp::test::encodedInMemory(dsp::test::noise(40 * 192, 2, 16), 192, true, 8);
    std::vector<size_t> const frames = dsp::test::flacFrameOffsets(whole);
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(frames[1]));
    bytes.insert(bytes.end(), whole.begin() + std::ptrdiff_t(frames[2]), whole.end());
    bytes = dsp::test::withSeekPointsMoved(bytes, uint64_t(1) << 40, 1, 1);
    std::string const path = tempPath("frame-missing.flac");
    dsp::test::writeFileBytes(path, bytes);
    for (uint64_t target = 0; target < 39 * 192; target += 37) {
        SCOPED_TRACE(target);
        SmartPtr<AudioFrameReader> reader = openFlac(path);
        if (thrownMessage([&] { reader->seekToFrame(target); }) != "(nothing thrown)")
            continue;
        Read const read = readSome(*reader, 100);
        if (read.error.empty()) {
            EXPECT_EQ("", dsp::test::freshFlacReaderMismatch(bytes.data(), bytes.size(), target, 2, read.floats));
        }
    }
}


// A frame cut out of the stream: a straight decode stops where it is missing, and seeks on either
// side of the gap land where the frame headers' numbers put the samples, which is where they were
// recorded; a seek into the gap raises. Numbering the frames after the gap on from the last one
// would give a straight decode other samples at the same frame than a seek.
TEST(FlacDamagedFrames, AMissingFrameEndsAStraightDecodeAndSeeksLandWhereTheSamplesWereRecorded) {
    constexpr uint32_t kBlock = 1024;
    RawAudio const audio = dsp::test::noise(24 * kBlock + 500, 2, 16);
    for (uint32_t seekPoints : {0u, 6u}) {
        SCOPED_TRACE(std::to_string(seekPoints) + " seek points");
        std::vector<uint8_t> const whole = dsp::test::encodedInMemory(audio, kBlock, true, seekPoints);
        std::vector<size_t> const frames = dsp::test::flacFrameOffsets(whole);
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(frames[9]));
        bytes.insert(bytes.end(), whole.begin() + std::ptrdiff_t(frames[10]), whole.end());
        std::string const path = tempPath("frame-cut-out.flac");
        dsp::test::writeFileBytes(path, bytes);
        uint64_t const gapStart = 9 * kBlock, gapEnd = 10 * kBlock;

        SmartPtr<AudioFrameReader> straight = openFlac(path);
        Read const beforeGap = readUpTo(*straight, gapStart);
        EXPECT_EQ(floatsAt(audio, 0, gapStart), beforeGap.floats);
        Read const atGap = readUpTo(*straight, kBlock);
        EXPECT_EQ("Error reading frames from flac file: Frames are missing from frame 9216 to frame 10240", atGap.error);
        EXPECT_TRUE(atGap.floats.empty());

        for (uint64_t target = 0; target < audio.samples.size() / 2; target += 797) {
            SCOPED_TRACE(target);
            SmartPtr<AudioFrameReader> reader = openFlac(path);
            std::string const error = thrownMessage([&] { reader->seekToFrame(target); });
            if (target >= gapStart && target < gapEnd) {
                EXPECT_NE("(nothing thrown)", error);
                continue;
            }
            ASSERT_EQ("(nothing thrown)", error);
            Read const read = readUpTo(*reader, 300);
            EXPECT_EQ("", read.error);
            size_t const expected = std::min<uint64_t>(300, audio.samples.size() / 2 - target);
            EXPECT_EQ(floatsAt(audio, target, expected), read.floats);
        }
    }
}
