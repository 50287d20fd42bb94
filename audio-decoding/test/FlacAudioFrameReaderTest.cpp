/*
 * Tests for the FLAC frame reader. Each test builds a fixture in a temp file: with encodeFlac,
 * with a pipe encoder, or from bytes built or patched in memory. It opens the fixture through
 * openFlac and compares what the reader delivers with expectedFloats of the raw samples. The reads
 * cover interleaved float frames, interleaved 16-bit frames and per-channel float frames. The
 * other checks cover full-scale values, one block per read, seeks, wrong or zero lengths in
 * STREAMINFO, Vorbis comment tags, damaged or cut files, and close. Seek tests take a straight
 * decode of the same file as their reference.
 */
#include "FlacEncoder.h"
#include "FlacTestFiles.h"
#include "RecordingInputStream.h"
#include "ThrownMessage.h"
#include "WavFileBuilder.h"

#include "base/core/IOException.h"
#include "dsp/FlacAudioFrameReader.h"

#include <gtest/gtest.h>

#include <random>

using base::core::SmartPtr;
using dsp::AudioFrameReader;
using dsp::test::decodeWithFlacTool;
using dsp::test::encodeFlac;
using dsp::test::expectedFloat;
using dsp::test::expectedFloats;
using dsp::test::noise;
using dsp::test::openFlac;
using dsp::test::quoted;
using dsp::test::RawAudio;
using dsp::test::runTool;
using dsp::test::tempPath;
using dsp::test::thrownMessage;

namespace {

// Reads until a call returns 0 frames, appending only the first got × channels floats of each
// block. A read that stops short at a block end does not end the loop, and an exception from the
// reader propagates to the caller.
std::vector<float> readAllFloats(AudioFrameReader& reader, uint32_t step = 1000) {
    std::vector<float> out;
    std::vector<float> block(size_t(step) * reader.getChannelCount());
    while (uint32_t got = reader.readInterleavedFloatFrames(block.data(), step))
        out.insert(out.end(), block.begin(), block.begin() + size_t(got) * reader.getChannelCount());
    return out;
}

// The decoder's count of library calls (decode and seek requests).
uint64_t libraryCalls(SmartPtr<AudioFrameReader> const& reader) {
    // The count is only compared before and after an operation, so tests depend on its differences
    // and never on its absolute value.
    return static_cast<dsp::FlacAudioFrameReader*>(reader.get())->getDecoder()->getLibraryCallCount();
}

// 16-bit samples are divided by 32767, so 32767 reads as exactly 1.0 and 1 reads as 1/32767.
// -32768 reads as -32768/32767, about -1.0000305, just below -1.
TEST(FlacAudioFrameReader, SixteenBitFullScaleReadsWithTheScaleOf32767) {
    std::string const path = tempPath("full-scale.flac");
    encodeFlac(RawAudio{1, 16, 44100, {32767, -32768, 0, 1, -1}}, path);
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    EXPECT_EQ(5, reader->getFrameCount());
    float values[5];
    ASSERT_EQ(5u, reader->readInterleavedFloatFrames(values, 5));
    EXPECT_EQ(1.0f, values[0]);
    EXPECT_EQ(static_cast<float>(-32768.0 / 32767.0), values[1]);
    EXPECT_FLOAT_EQ(-1.0000305f, values[1]);
    EXPECT_EQ(0.0f, values[2]);
    EXPECT_EQ(static_cast<float>(1.0 / 32767.0), values[3]);
}

// The bits argument puts each sample into a b-bit range. Wider files shift right, narrower ones
// shift left. For example, 24-bit 0x123456 at b 16 shifts right by 8 to 0x1234, and 24-bit
// -8388608 at b 12 shifts right by 12 to -2048.
TEST(FlacAudioFrameReader, SixteenBitReadsShiftToTheSignificantBits) {
    struct Case {
        char const* name;
        uint32_t fileBits;
        int32_t sample;
        uint8_t bits;
        int16_t expected;
    };
    Case const cases[] = {
        {"24-bit, b 16: right by 8", 24, 0x123456, 16, 0x1234},
        {"24-bit negative, b 16", 24, -0x123456, 16, static_cast<int16_t>(-0x123456 >> 8)},
        {"8-bit, b 16: left by 8", 8, -100, 16, static_cast<int16_t>(-100 * 256)},
        {"16-bit, b 16: copied", 16, -32768, 16, -32768},
        {"16-bit, b 12: right by 4", 16, 32767, 12, 2047},
        {"24-bit, b 12: right by 12", 24, -8388608, 12, -2048},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = tempPath("shift.flac");
        encodeFlac(RawAudio{1, c.fileBits, 44100, {c.sample, 0}}, path);
        SmartPtr<AudioFrameReader> reader = openFlac(path);
        // Both slots start at 1, so the expected 0 in the second frame proves that the reader
        // wrote it.
        int16_t values[2] = {1, 1};
        ASSERT_EQ(2u, reader->readInterleaved16BitFrames(values, 2, c.bits));
        EXPECT_EQ(c.expected, values[0]);
        EXPECT_EQ(0, values[1]);
    }
}

// Stereo audio in 4096-frame blocks. A read delivers at most what is left of the decoded block.
// Forty reads of 100 take 4000 frames, the 41st gets only 96 (4096 - 4000), and the next read
// starts at frame 4096.
TEST(FlacAudioFrameReader, ReadsDeliverOneBlockAtATime) {
    std::string const path = tempPath("blocks.flac");
    RawAudio const audio = noise(8192, 2, 16);
    encodeFlac(audio, path, "-b 4096");
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    std::vector<float> const expected = expectedFloats(audio);
    std::vector<float> values(200);
    size_t frame = 0;
    for (int call = 1; call <= 40; ++call) {
        ASSERT_EQ(100u, reader->readInterleavedFloatFrames(values.data(), 100)) << "call " << call;
        frame += 100;
    }
    ASSERT_EQ(96u, reader->readInterleavedFloatFrames(values.data(), 100));
    // Compares the right channel of frame 4095, the last of the first block, with the 96th frame
    // delivered.
    EXPECT_EQ(expected[2 * 4095 + 1], values[2 * 95 + 1]);
    ASSERT_EQ(100u, reader->readInterleavedFloatFrames(values.data(), 100));
    EXPECT_EQ(expected[2 * 4096], values[0]);
}

// The format allows 1 to 3 bits per sample, where a scale of 1 / (2^(bits-1) - 1) gives no
// samples in range: 1 bit divides by zero (NaN and infinities), 2 bits read -2.0.
TEST(FlacAudioFrameReader, RefusesStreamsOfFewerThanFourBits) {
    // Each file holds 64 samples cycling through every value of the range. For 3 bits, low is -4
    // and the samples run -4 to 3 repeatedly.
    for (uint32_t bits = 1; bits <= 4; ++bits) {
        SCOPED_TRACE(bits);
        std::vector<int32_t> samples;
        int32_t const low = -(1 << (bits - 1));
        for (int32_t i = 0; i < 64; ++i)
            samples.push_back(low + i % (1 << bits));
        std::string const path = tempPath("few-bits.flac");
        dsp::test::writeFileBytes(path, dsp::test::verbatimMonoFlac(bits, 8000, samples));
        // Below 4 bits, opening must fail with that exact message. At 4 bits, the flac tool's
        // decode must reproduce the samples and the reader must match expectedFloat for 4 bits.
        if (bits < 4) {
            EXPECT_EQ("Invalid bits per sample in FLAC file: " + std::to_string(bits),
                      thrownMessage([&] { openFlac(path); }));
            continue;
        }
        ASSERT_EQ(samples, decodeWithFlacTool(path).samples);
        std::vector<float> const floats = readAllFloats(*openFlac(path));
        ASSERT_EQ(samples.size(), floats.size());
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(expectedFloat(samples[i], bits), floats[i]) << i;
    }
}

// Three channels of 24-bit audio at 48 kHz in 1152-frame blocks. The first pass reads interleaved
// in steps of 777, which does not divide the block size. After a seek to 0, the second pass reads
// per channel.
TEST(FlacAudioFrameReader, ReadsEveryLayoutTheSameWay) {
    std::string const path = tempPath("layouts.flac");
    RawAudio const audio = noise(10000, 3, 24, 48000);
    encodeFlac(audio, path, "-b 1152");
    std::vector<float> const expected = expectedFloats(audio);

    SmartPtr<AudioFrameReader> reader = openFlac(path);
    ASSERT_EQ(3u, reader->getChannelCount());
    ASSERT_EQ(48000, reader->getSampleRate());
    EXPECT_EQ(expected, readAllFloats(*reader, 777));

    reader->seekToFrame(0);
    // Each channel gets 5 spare slots because writing starts at offset 5 + done. The check then
    // shows that readFrames honors its offset argument and that each call continues where the last
    // one stopped.
    std::vector<std::vector<float>> channels(3, std::vector<float>(10000 + 5));
    float* pointers[3] = {channels[0].data(), channels[1].data(), channels[2].data()};
    uint32_t done = 0;
    while (uint32_t got = reader->readFrames(pointers, 5 + done, 500))
        done += got;
    ASSERT_EQ(10000u, done);
    for (uint32_t i = 0; i < 10000; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            ASSERT_EQ(expected[i * 3 + c], channels[c][5 + i]) << i << " " << c;
}

// With no samples, the frame count is 0 and both read calls return 0 rather than throwing.
TEST(FlacAudioFrameReader, StreamWithoutAudioReportsNoFrames) {
    std::string const path = tempPath("empty.flac");
    encodeFlac(RawAudio{2, 16, 44100, {}}, path);
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    EXPECT_EQ(0, reader->getFrameCount());
    float values[2];
    EXPECT_EQ(0u, reader->readInterleavedFloatFrames(values, 1));
    EXPECT_EQ(0u, reader->readAsManyInterleavedFloatFramesAsPossible(values, 1));
}

// flac and ffmpeg writing to a pipe cannot go back to fill in the length: STREAMINFO says 0.
TEST(FlacAudioFrameReader, StreamOfUnknownLengthIsCountedAtOpen) {
    // Both copies are asserted to carry 0 total samples, so the reader itself must find the 30001
    // frames at open, and must also be able to seek.
    std::string const source = tempPath("known.flac");
    RawAudio const audio = noise(30001, 2, 16);
    encodeFlac(audio, source);
    std::string const fromFlac = tempPath("pipe-flac.flac");
    std::string const fromFfmpeg = tempPath("pipe-ffmpeg.flac");
    dsp::test::encodeThroughPipe(audio, source, fromFlac);
    // Piping through cat keeps ffmpeg writing to a pipe, so it cannot seek back to fill in the
    // length.
    runTool("ffmpeg -nostdin -v error -i " + quoted(source) + " -f flac - | cat > " + quoted(fromFfmpeg));
    std::vector<float> const expected = expectedFloats(audio);
    for (std::string const& path : {fromFlac, fromFfmpeg}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(0u, dsp::test::streamInfoTotalSamples(dsp::test::readFileBytes(path)))
            << "the fixture should not know its length";
        SmartPtr<AudioFrameReader> reader = openFlac(path);
        EXPECT_EQ(30001, reader->getFrameCount());
        EXPECT_EQ(expected, readAllFloats(*reader, 4096));
        reader->seekToFrame(12345);
        float value[2];
        ASSERT_EQ(1u, reader->readInterleavedFloatFrames(value, 1));
        // Index 2 × 12345 is the left channel of frame 12345.
        EXPECT_EQ(expected[2 * 12345], value[0]);
    }
}

TEST(FlacAudioFrameReader, ReadsNoMoreFramesThanReported) {
    // STREAMINFO claiming fewer frames than the stream holds (the faulty testbench has one too).
    std::string const path = tempPath("short-count.flac");
    RawAudio const audio = noise(10000, 1, 16);
    encodeFlac(audio, path, "-b 4096");
    std::vector<uint8_t> bytes = dsp::test::readFileBytes(path);
    // STREAMINFO starts at byte 8; total samples are the low 36 bits of bytes 13 to 17.
    uint64_t const claimed = 5000;
    // Keeps the upper four bits of byte 13 and puts bits 32 to 35 of the claimed count in the
    // lower four. For 5000, those bits are 0.
    bytes[8 + 13] = static_cast<uint8_t>((bytes[8 + 13] & 0xF0) | ((claimed >> 32) & 0x0F));
    // Bytes 14 to 17 take the low 32 bits big-endian, with shifts 24, 16, 8 and 0. For 5000
    // (0x1388), that gives 00 00 13 88.
    for (int i = 0; i < 4; ++i)
        bytes[8 + 14 + i] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
    dsp::test::writeFileBytes(path, bytes);
    // 10000 frames are encoded, but reading must stop at the claimed 5000. The last value checked
    // is mono sample 4999.
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    ASSERT_EQ(5000, reader->getFrameCount());
    std::vector<float> const all = readAllFloats(*reader, 3000);
    ASSERT_EQ(5000u, all.size());
    EXPECT_EQ(expectedFloat(audio.samples[4999], 16), all[4999]);
}

// Tag names match case-insensitively and only as whole names, and a later duplicate replaces an
// earlier one. Track numbers read as 0 when they carry a total. Bytes that are not UTF-8 are taken
// as Latin-1, so 0xE9 becomes C3 A9, while four-byte UTF-8 passes through unchanged.
TEST(FlacAudioFrameReader, VorbisCommentsGiveTheTags) {
    struct Case {
        char const* name;
        std::vector<std::string> comments;
        std::string artist;  // UTF-8
        std::string album;
        int32_t track;
    };
    Case const cases[] = {
        {"the later of two ARTIST entries wins", {"ARTIST=first", "ARTIST=second", "ALBUM=Take"}, "second", "Take", 0},
        {"names in lower case, as ffmpeg writes them", {"artist=low", "album=case", "tracknumber=4"}, "low", "case", 4},
        {"mixed case names", {"Artist=Mixed", "AlBuM=Case"}, "Mixed", "Case", 0},
        {"a track number with a leading zero", {"TRACKNUMBER=07"}, "", "", 7},
        {"a track number with a total", {"TRACKNUMBER=3/12"}, "", "", 0},
        {"a value that is not UTF-8 is read as Latin-1", {"ARTIST=caf\xE9"}, "caf\xC3\xA9", "", 0},
        {"UTF-8 outside the Basic Multilingual Plane", {"ARTIST=x\xF0\x9F\x8E\xB5y"}, "x\xF0\x9F\x8E\xB5y", "", 0},
        {"names that only start like a tag", {"ARTISTS=no", "ALBUMARTIST=no"}, "", "", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = tempPath("tags.flac");
        encodeFlac(noise(100, 1, 16), path);
        dsp::test::setVorbisComments(path, c.comments);
        SmartPtr<AudioFrameReader> reader = openFlac(path);
        EXPECT_EQ(c.artist, reader->getArtist().getStdString());
        EXPECT_EQ(c.album, reader->getAlbum().getStdString());
        EXPECT_EQ(c.track, reader->getTrackNumber());
    }
}

// Mono audio, 12288 frames in 4096-frame blocks. Seeks inside the decoded block are served from it
// without a library call. A seek to the next block's first frame still makes none, and the read
// then decodes on with one call. A seek back to 100 calls the library at once, because the
// buffered block is now the second one.
TEST(FlacAudioFrameReader, SeeksInsideTheCurrentBlockMakeNoLibraryCall) {
    std::string const path = tempPath("seek-block.flac");
    RawAudio const audio = noise(12288, 1, 16);
    encodeFlac(audio, path, "-b 4096");
    std::vector<float> const expected = expectedFloats(audio);
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    float value;
    std::vector<float> block(10);
    ASSERT_EQ(10u, reader->readInterleavedFloatFrames(block.data(), 10));
    // Baseline taken after the first block is decoded; every later count is relative to it.
    uint64_t const calls = libraryCalls(reader);

    reader->seekToFrame(5);
    ASSERT_EQ(1u, reader->readInterleavedFloatFrames(&value, 1));
    EXPECT_EQ(expected[5], value);
    reader->seekToFrame(4000);
    ASSERT_EQ(1u, reader->readInterleavedFloatFrames(&value, 1));
    EXPECT_EQ(expected[4000], value);
    EXPECT_EQ(calls, libraryCalls(reader));

    // The first frame of the next block leaves this one used up: the next read decodes on.
    reader->seekToFrame(4096);
    EXPECT_EQ(calls, libraryCalls(reader));
    ASSERT_EQ(1u, reader->readInterleavedFloatFrames(&value, 1));
    EXPECT_EQ(expected[4096], value);
    EXPECT_EQ(calls + 1, libraryCalls(reader));

    reader->seekToFrame(100);
    EXPECT_EQ(calls + 2, libraryCalls(reader));
    ASSERT_EQ(1u, reader->readInterleavedFloatFrames(&value, 1));
    EXPECT_EQ(expected[100], value);
}

// Three files: 16-bit stereo in 4096-frame blocks, 24-bit mono in 192-frame blocks, and a
// pipe-encoded copy of the latter with no length. Each gets 1000 seeded seeks, with targets from 0
// up to and including the frame count. Each read must return min(count, frames - target) frames,
// so a target equal to the frame count yields 0.
TEST(FlacAudioFrameReader, ThousandRandomSeeksAgreeWithAStraightDecode) {
    std::string const fixed = tempPath("random-fixed.flac");
    encodeFlac(noise(200000, 2, 16), fixed, "-b 4096");
    std::string const small = tempPath("random-small.flac");
    RawAudio const smallAudio = noise(50000, 1, 24);
    encodeFlac(smallAudio, small, "-b 192");
    std::string const unknownLength = tempPath("random-pipe.flac");
    dsp::test::encodeThroughPipe(smallAudio, small, unknownLength);
    for (std::string const& path : {fixed, small, unknownLength}) {
        SCOPED_TRACE(path);
        SmartPtr<AudioFrameReader> straight = openFlac(path);
        uint32_t const channels = straight->getChannelCount();
        int64_t const frames = straight->getFrameCount();
        std::vector<float> const all = readAllFloats(*straight, 4096);
        ASSERT_EQ(size_t(frames) * channels, all.size());

        SmartPtr<AudioFrameReader> reader = openFlac(path);
        std::mt19937 random(42);
        // Sized for the largest count drawn, 5000 frames of every channel.
        std::vector<float> got(5000 * channels);
        for (int i = 0; i < 1000; ++i) {
            int64_t const target = std::uniform_int_distribution<int64_t>(0, frames)(random);
            uint32_t const count = std::uniform_int_distribution<uint32_t>(1, 5000)(random);
            reader->seekToFrame(uint64_t(target));
            uint32_t const n = reader->readAsManyInterleavedFloatFramesAsPossible(got.data(), count);
            ASSERT_EQ(std::min<int64_t>(count, frames - target), n) << "seek " << i << " to " << target;
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + size_t(n) * channels,
                                   all.begin() + size_t(target) * channels))
                << "seek " << i << " to " << target;
        }
    }
}

// A mix of common and odd block sizes, the smallest the format allows among them.
std::vector<uint32_t> variedBlockSizes(size_t count) {
    // Takes sizes[(i × 7) % 12]. Since 7 and 12 share no factor, each run of 12 indices visits all
    // twelve sizes: i = 0, 1, 2 give 4096, 3333, 17.
    uint32_t const sizes[] = {4096, 1152, 17, 576, 4608, 1000, 192, 3333, 256, 2047, 16, 4095};
    std::vector<uint32_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(sizes[(i * 7) % std::size(sizes)]);
    return out;
}

// Prefix sums of the sizes, each block's first frame. For sizes {4096, 3333, 17}, it gives {0,
// 4096, 7429}.
std::vector<uint64_t> blockStarts(std::vector<uint32_t> const& sizes) {
    std::vector<uint64_t> starts;
    uint64_t at = 0;
    for (uint32_t size : sizes) {
        starts.push_back(at);
        at += size;
    }
    return starts;
}

// Streams whose frames libFLAC's seek finds only when it can tell the end of the stream from
// its length: variable-size blocks, and bytes after the last frame (taggers append ID3v1).
TEST(FlacAudioFrameReader, FreshReadersSeekToEveryFrameOfVariableBlockAndTaggedStreams) {
    // 60 blocks are five full cycles of the twelve sizes, and the total frame count is the last
    // start plus the last size.
    std::vector<uint32_t> const sizes = variedBlockSizes(60);
    std::vector<uint64_t> const variableStarts = blockStarts(sizes);
    uint32_t const frames = uint32_t(variableStarts.back() + sizes.back());
    RawAudio const audio = noise(frames, 2, 16);
    std::vector<float> const expected = expectedFloats(audio);
    dsp::test::FlacEncoding encoding;
    encoding.channels = 2;
    std::vector<uint8_t> const variable = dsp::test::encodeVariableBlockSizeFlac(encoding, audio.samples, sizes);
    // The same audio is encoded again with fixed 192-frame blocks, whose starts are every multiple
    // of 192 below the frame count.
    encoding.blockSize = 192;
    std::vector<uint8_t> const fixed = dsp::test::encodeFlacInMemory(encoding, audio.samples);
    std::vector<uint64_t> fixedStarts;
    for (uint64_t at = 0; at < frames; at += encoding.blockSize)
        fixedStarts.push_back(at);
    std::vector<uint8_t> const tag = dsp::test::id3v1Tag("take 3");

    struct Case {
        char const* name;
        // References to the vectors above, which outlive every case.
        std::vector<uint8_t> const& stream;
        std::vector<uint64_t> const& starts;
        std::vector<uint8_t> trailing;
    };
    Case const cases[] = {
        {"variable block sizes", variable, variableStarts, {}},
        {"variable block sizes and an ID3v1 tag", variable, variableStarts, tag},
        {"fixed blocks and an ID3v1 tag", fixed, fixedStarts, tag},
        {"fixed blocks and zero bytes", fixed, fixedStarts, std::vector<uint8_t>(2000)},
    };
    std::vector<float> got(2 * 5000);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = tempPath("seek-every-frame.flac");
        dsp::test::writeFileBytes(path, c.stream);
        // The stream is valid; the tool refuses any bytes after it, so they are added after the check.
        runTool("flac -t -s " + quoted(path));
        // Appends the case's trailing bytes after the flac tool has accepted the stream.
        dsp::test::writeFile(path, c.trailing, true);
        ASSERT_EQ(expected, readAllFloats(*openFlac(path), 4096)) << "straight decode";
        size_t failures = 0;
        std::string firstFailure;
        // Targets each block's first, middle and last frame, each with a fresh reader, so the seek
        // is the first call after open. Failures are counted, and only the first is reported, to
        // keep the output short.
        for (size_t i = 0; i < c.starts.size(); ++i) {
            // A block ends where the next one starts, and the last block ends at the frame count.
            uint64_t const end = i + 1 < c.starts.size() ? c.starts[i + 1] : frames;
            for (uint64_t target : {c.starts[i], (c.starts[i] + end) / 2, end - 1}) {
                uint32_t n = 0;
                std::string const error = thrownMessage([&] {
                    SmartPtr<AudioFrameReader> reader = openFlac(path);
                    reader->seekToFrame(target);
                    n = reader->readAsManyInterleavedFloatFramesAsPossible(got.data(), 5000);
                });
                bool const same = n == std::min<uint64_t>(5000, frames - target) &&
                                  std::equal(got.begin(), got.begin() + 2 * n, expected.begin() + 2 * target);
                // thrownMessage returns "(nothing thrown)" when the call did not throw.
                if (error == "(nothing thrown)" && same)
                    continue;
                if (failures++ == 0)
                    firstFailure = "frame " + std::to_string(target) + ": " + error;
            }
        }
        EXPECT_EQ(0u, failures) << "first: " << firstFailure;
    }
}

// Seeking to the frame count or past it is accepted and leaves nothing to read. Seeking to 4999
// then yields one frame although two are asked for.
TEST(FlacAudioFrameReader, SeekingToTheFrameCountThenReadsNothing) {
    std::string const path = tempPath("seek-end.flac");
    RawAudio const audio = noise(5000, 2, 16);
    encodeFlac(audio, path);
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    float values[4];
    reader->seekToFrame(5000);
    EXPECT_EQ(0u, reader->readInterleavedFloatFrames(values, 2));
    reader->seekToFrame(7000);
    EXPECT_EQ(0u, reader->readInterleavedFloatFrames(values, 2));
    reader->seekToFrame(4999);
    ASSERT_EQ(1u, reader->readInterleavedFloatFrames(values, 2));
    EXPECT_EQ(expectedFloat(audio.samples[2 * 4999], 16), values[0]);
}

// The file is cut to 60% of its bytes, but STREAMINFO still reports 40000 frames. The bounds on
// done are loose, because the cut's frame position depends on how the noise compressed.
TEST(FlacAudioFrameReader, FileCutInsideAFrameRaisesWhenTheReadReachesIt) {
    std::string const path = tempPath("cut.flac");
    encodeFlac(noise(40000, 2, 16), path, "-b 4096");
    std::vector<uint8_t> bytes = dsp::test::readFileBytes(path);
    // Keeps six tenths of the bytes, rounding down.
    bytes.resize(bytes.size() * 6 / 10);
    dsp::test::writeFileBytes(path, bytes);
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    ASSERT_EQ(40000, reader->getFrameCount());
    std::vector<float> values(2 * 1000);
    uint32_t done = 0;
    std::string const message = thrownMessage([&] {
        while (uint32_t got = reader->readInterleavedFloatFrames(values.data(), 1000))
            done += got;
    });
    EXPECT_NE("(nothing thrown)", message);
    EXPECT_GT(done, 10000u);
    EXPECT_LT(done, 30000u);
    // The stream does not read as ended before its reported length. A seek decodes afresh.
    EXPECT_NE("(nothing thrown)", thrownMessage([&] { reader->readInterleavedFloatFrames(values.data(), 1000); }));
    reader->seekToFrame(0);
    EXPECT_EQ(1000u, reader->readInterleavedFloatFrames(values.data(), 1000));
}

TEST(FlacAudioFrameReader, FileCutBetweenFramesRaisesInsteadOfEndingEarly) {
    std::string const path = tempPath("cut-at-frame.flac");
    encodeFlac(noise(20000, 1, 16), path, "-b 4096");
    std::vector<uint8_t> bytes = dsp::test::readFileBytes(path);
    // The last frame's header starts with the sync code FF F8; cut the file right before it.
    size_t cut = bytes.size() - 2;
    // Scans back from the end for the last FF F8 pair, so only whole frames remain before the cut.
    // The reader must then raise END_OF_STREAM instead of delivering fewer than 20000 frames.
    while (cut > 0 && !(bytes[cut] == 0xFF && bytes[cut + 1] == 0xF8))
        --cut;
    bytes.resize(cut);
    dsp::test::writeFileBytes(path, bytes);
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    std::vector<float> values(20000);
    EXPECT_EQ("Error reading frames from flac file: FLAC__STREAM_DECODER_END_OF_STREAM",
              thrownMessage([&] { reader->readAsManyInterleavedFloatFramesAsPossible(values.data(), 20000); }));
}

// Damaged bytes anywhere (metadata, frame headers, residuals) and cuts anywhere: every read and
// seek ends in frames or an IOException, never in a crash or a hang (the sanitized build checks
// the memory accesses).
TEST(FlacAudioFrameReader, DamagedFilesReadOrFailCleanly) {
    // 300 seeded variants. Every third truncates at a random length from 0 to the full size; the
    // others flip 1 to 12 random bits. Only IOException is caught at open, read and seek, so any
    // other exception fails the test.
    std::string const source = tempPath("damage-source.flac");
    encodeFlac(noise(20000, 2, 16), source, "-b 1024");
    dsp::test::setVorbisComments(source, {"ARTIST=a", "TRACKNUMBER=3"});
    std::vector<uint8_t> const original = dsp::test::readFileBytes(source);
    std::mt19937 random(9);
    std::string const path = tempPath("damaged.flac");
    std::vector<float> values(2 * 3000);
    for (int variant = 0; variant < 300; ++variant) {
        std::vector<uint8_t> bytes = original;
        if (variant % 3 == 0) {
            bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(random));
        } else {
            int const flips = std::uniform_int_distribution<int>(1, 12)(random);
            // Every other variant damages only the first 200 bytes, where the metadata is.
            size_t const span = variant % 3 == 1 ? std::min<size_t>(200, bytes.size()) : bytes.size();
            for (int i = 0; i < flips; ++i)
                bytes[std::uniform_int_distribution<size_t>(0, span - 1)(random)] ^=
                    static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(random));
        }
        dsp::test::writeFileBytes(path, bytes);
        SCOPED_TRACE(variant);
        try {
            SmartPtr<AudioFrameReader> reader = openFlac(path);
            int64_t const frames = reader->getFrameCount();
            uint64_t delivered = 0;
            try {
                while (uint32_t got = reader->readInterleavedFloatFrames(values.data(), 3000))
                    delivered += got;
            } catch (base::core::IOException const&) {
            }
            // Whatever the damage, a reader never delivers more frames than it reported at open.
            EXPECT_LE(int64_t(delivered), frames);
            try {
                reader->seekToFrame(uint64_t(frames / 2));
                reader->readInterleavedFloatFrames(values.data(), 3000);
            } catch (base::core::IOException const&) {
            }
        } catch (base::core::IOException const&) {
        }
    }
}

// Feeds 4 MiB of seeded random bytes straight to the decoder method. Opening must throw an
// IOException after reading less than a quarter of the stream, as the RecordingInputStream
// position shows.
TEST(FlacAudioFrameReader, StreamThatIsNoFlacFailsWithoutReadingToItsEnd) {
    std::vector<uint8_t> bytes(4 << 20);
    std::mt19937 random(3);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    SmartPtr<dsp::test::RecordingInputStream> stream(new dsp::test::RecordingInputStream(bytes));
    std::string type;
    std::string const message =
        thrownMessage([&] { dsp::FlacAudioDecoderMethod::getInstance().open(stream); }, &type);
    // thrownMessage fills type with the thrown object's typeid name, compared with IOException's.
    EXPECT_EQ(typeid(base::core::IOException).name(), type);
    EXPECT_NE("(nothing thrown)", message);
    EXPECT_LT(stream->position(), bytes.size() / 4) << message;
}

// Closing twice is accepted. After close, a zero-frame read returns 0 without raising, while
// one-frame reads and seeks raise. The tags read as empty and the track number reads as 0.
TEST(FlacAudioFrameReader, ClosedReaderRaisesAndHasNoTags) {
    std::string const path = tempPath("close.flac");
    encodeFlac(noise(100, 1, 16), path);
    dsp::test::setVorbisComments(path, {"ARTIST=someone", "TRACKNUMBER=2"});
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    EXPECT_EQ("someone", reader->getArtist().getStdString());
    reader->close();
    reader->close();
    float value;
    int16_t shortValue;
    EXPECT_EQ(0u, reader->readInterleavedFloatFrames(&value, 0));
    EXPECT_EQ("FLAC decoder has been closed", thrownMessage([&] { reader->readInterleavedFloatFrames(&value, 1); }));
    EXPECT_EQ("FLAC decoder has been closed",
              thrownMessage([&] { reader->readInterleaved16BitFrames(&shortValue, 1, 16); }));
    EXPECT_EQ("FLAC decoder has been closed", thrownMessage([&] { reader->seekToFrame(0); }));
    EXPECT_TRUE(reader->getArtist().isEmpty());
    EXPECT_TRUE(reader->getAlbum().isEmpty());
    EXPECT_EQ(0, reader->getTrackNumber());
}

TEST(FlacAudioFrameReader, ImpulseResponseFilesAreFlac) {
    // The .vximpulse name does not stop openFlac from decoding the file; the fixture is 24-bit
    // stereo at 96 kHz.
    std::string const path = tempPath("room.vximpulse");
    RawAudio const audio = noise(3000, 2, 24, 96000);
    encodeFlac(audio, path);
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    EXPECT_EQ(3000, reader->getFrameCount());
    EXPECT_EQ(expectedFloats(audio), readAllFloats(*reader));
}

}  // namespace
