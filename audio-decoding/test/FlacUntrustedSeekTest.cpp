// Seeks in streams whose seek table or STREAMINFO misleads libFLAC's search: a seek point at the
// wrong byte or past the end, and streams written to a pipe, which know neither their length nor
// have a table. Every frame of such a stream decodes, so every seek must land on its frame with
// the samples of a straight decode.

#include "FlacTestFiles.h"
#include "ThrownMessage.h"

#include "dsp/FlacAudioFrameReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using base::core::SmartPtr;
using dsp::AudioFrameReader;
using dsp::test::expectedFloats;
using dsp::test::noise;
using dsp::test::openFlac;
using dsp::test::RawAudio;
using dsp::test::tempPath;
using dsp::test::thrownMessage;
using dsp::test::withSeekPointsMoved;

namespace {

RawAudio sine(uint32_t frames, uint32_t channels) {
    RawAudio audio{channels, 16, 44100, {}};
    for (uint32_t i = 0; i < frames; ++i)
        audio.samples.insert(audio.samples.end(), channels, int32_t(std::lround(20000 * std::sin(i * 0.01))));
    return audio;
}

// A signal and the floats a straight decode of it gives.
struct Signal {
    RawAudio audio;
    std::vector<float> floats = expectedFloats(audio);
    uint64_t frames() const { return audio.samples.size() / audio.channels; }
};

struct Stream {
    char const* name;
    Signal const& signal;
    std::vector<uint8_t> bytes;
    uint32_t blockSize;
    std::vector<uint64_t> named;  // frames seen to fail libFLAC's search, tried besides the others
};

// One seek of a reader: "" when it delivered the straight decode's samples from `target` on.
std::string seekMismatch(AudioFrameReader& reader, uint64_t target, std::vector<float> const& expected,
                         uint32_t channels) {
    uint64_t const frames = expected.size() / channels;
    std::vector<float> got(size_t(3000) * channels);
    uint32_t n = 0;
    std::string const error = thrownMessage([&] {
        reader.seekToFrame(target);
        n = reader.readAsManyInterleavedFloatFramesAsPossible(got.data(), 3000);
    });
    if (error != "(nothing thrown)")
        return "frame " + std::to_string(target) + ": " + error;
    if (n != std::min<uint64_t>(3000, frames - target))
        return "frame " + std::to_string(target) + ": " + std::to_string(n) + " frames";
    if (!std::equal(got.begin(), got.begin() + size_t(n) * channels, expected.begin() + size_t(target) * channels))
        return "frame " + std::to_string(target) + ": other samples";
    return "";
}

class FlacUntrustedSeek : public ::testing::Test {
protected:
    Signal const mNoise{noise(40000, 1, 16)};
    Signal const mSine{sine(30001, 1)};
    Signal const mSilence{RawAudio{2, 16, 44100, std::vector<int32_t>(2 * 30001)}};
    Signal const mShortNoise{noise(30001, 1, 16)};
    Signal const mLongRamp{dsp::test::ramp(400000)};

    std::vector<Stream> streams() const {
        std::vector<uint8_t> const table = dsp::test::encodedInMemory(mNoise.audio, 4096, true, 10);
        uint64_t const pastTheEnd = table.size() + 1000;
        return {
            {"a seek point 40 bytes late", mNoise, withSeekPointsMoved(table, 40, 5, 1), 4096, {20480, 21477}},
            {"a seek point past the end", mNoise, withSeekPointsMoved(table, pastTheEnd, 5, 1), 4096, {20480, 21477}},
            {"a seek point near 2^64",
             mNoise,
             withSeekPointsMoved(table, 18'000'000'000'000'000'000u, 5, 1),
             4096,
             {20480}},
            {"written to a pipe: a sine in blocks of 4096",
             mSine,
             dsp::test::encodedInMemory(mSine.audio, 4096, false, 0),
             4096,
             {12288, 28672}},
            {"written to a pipe: silence in blocks of 1152",
             mSilence,
             dsp::test::encodedInMemory(mSilence.audio, 1152, false, 0),
             1152,
             {1152}},
            {"written to a pipe: noise in blocks of 17",
             mShortNoise,
             dsp::test::encodedInMemory(mShortNoise.audio, 17, false, 0),
             17,
             {29988}},
            {"written to a pipe: a ramp of 400,000 frames in blocks of 4096",
             mLongRamp,
             dsp::test::encodedInMemory(mLongRamp.audio, 4096, false, 0),
             4096,
             {339968, 393216}},
        };
    }
};

// Each seek from a reader that has done nothing else: what an application does when it opens a
// file to play from a position.
TEST_F(FlacUntrustedSeek, FreshReadersLandOnEveryBlock) {
    for (Stream const& s : streams()) {
        SCOPED_TRACE(s.name);
        uint64_t const frames = s.signal.frames();
        std::string const path = tempPath("untrusted.flac");
        dsp::test::writeFileBytes(path, s.bytes);
        SmartPtr<AudioFrameReader> const straight = openFlac(path);
        ASSERT_EQ(int64_t(frames), straight->getFrameCount());
        std::vector<float> all(s.signal.floats.size());
        ASSERT_EQ(frames, straight->readAsManyInterleavedFloatFramesAsPossible(all.data(), uint32_t(frames)));
        ASSERT_EQ(s.signal.floats, all) << "straight decode";

        std::vector<uint64_t> targets = s.named;
        // About 40 blocks spread over the stream, and the last ones, where a search without a
        // length misses most.
        uint64_t const stride = std::max<uint64_t>(1, frames / s.blockSize / 40) * s.blockSize;
        for (uint64_t start = 0; start < frames; start += stride)
            targets.insert(targets.end(), {start, start + 1, start + s.blockSize / 2, start + s.blockSize - 1});
        for (uint64_t start = (frames - 1) / s.blockSize * s.blockSize, n = 0; n < 8; ++n, start -= s.blockSize)
            targets.insert(targets.end(), {start, start + 1, start + s.blockSize - 1});
        std::vector<std::string> failures;
        for (uint64_t target : targets) {
            if (target >= frames)
                continue;
            std::string const mismatch = seekMismatch(*openFlac(path), target, s.signal.floats, s.signal.audio.channels);
            if (!mismatch.empty())
                failures.push_back(mismatch);
        }
        EXPECT_TRUE(failures.empty()) << failures.size() << " of " << targets.size() << " seeks, first "
                                      << failures.front();
    }
}

// One reader sent back and forth, so that what a fallback leaves behind (the library's state,
// the block, what it learnt of the stream) serves the seeks and reads after it.
TEST_F(FlacUntrustedSeek, OneReaderSeekingAtRandomAgreesWithAStraightDecode) {
    for (Stream const& s : streams()) {
        SCOPED_TRACE(s.name);
        uint64_t const frames = s.signal.frames();
        std::string const path = tempPath("untrusted-random.flac");
        dsp::test::writeFileBytes(path, s.bytes);
        SmartPtr<AudioFrameReader> reader = openFlac(path);
        std::mt19937 random(7);
        std::vector<uint64_t> targets = s.named;
        for (int i = 0; i < 300; ++i)
            targets.push_back(std::uniform_int_distribution<uint64_t>(0, frames - 1)(random));
        targets.insert(targets.end(), s.named.begin(), s.named.end());
        for (uint64_t target : targets)
            ASSERT_EQ("", seekMismatch(*reader, target, s.signal.floats, s.signal.audio.channels));
    }
}

// A seek that libFLAC's search misses in a stream written to a pipe decodes on from a frame start
// near the target, found in the stream's bytes, not from the start.
TEST_F(FlacUntrustedSeek, AMissedSearchDecodesOnFromAFrameStartNearTheTarget) {
    Stream const s = streams().back();  // the long ramp
    std::string const path = tempPath("untrusted-far.flac");
    dsp::test::writeFileBytes(path, s.bytes);
    SmartPtr<AudioFrameReader> reader = openFlac(path);
    auto const* decoder = static_cast<dsp::FlacAudioFrameReader*>(reader.get())->getDecoder();
    // One search, the block found, and the next one that a read of 3000 frames may reach.
    uint64_t const most = 3;
    for (uint64_t target : s.named) {
        SCOPED_TRACE(target);
        uint64_t const before = decoder->getLibraryCallCount();
        ASSERT_EQ("", seekMismatch(*reader, target, s.signal.floats, s.signal.audio.channels));
        EXPECT_LE(decoder->getLibraryCallCount() - before, most);
    }
}

}  // namespace
