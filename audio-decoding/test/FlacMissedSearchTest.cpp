// Seeks that libFLAC's search misses, and the count of a stream written to a pipe: where they
// land, against libFLAC's own straight decode, and what they cost, counted in libFLAC calls,
// blocks decoded and bytes read from the stream (never in time).

#include "FlacEncoder.h"
#include "FlacFrames.h"
#include "FlacTestFiles.h"
#include "LibFlacReference.h"
#include "RecordingInputStream.h"
#include "ThrownMessage.h"

#include "dsp/FlacAudioDecoderMethod.h"
#include "dsp/FlacAudioFrameReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using base::core::SmartPtr;
using dsp::AudioFrameReader;
using dsp::test::decodeWithLibFlac;
using dsp::test::expectedFloats;
using dsp::test::LibFlacDecode;
using dsp::test::RecordingInputStream;
using dsp::test::thrownMessage;

namespace {

// A search of libFLAC that fails, then one decode of the frame found: a few calls, whatever the
// distance from the start. Decoding from the start took one call per frame on the way.
constexpr uint64_t kMostLibraryCallsPerSeek = 3;
// libFLAC's failed search reads up to its budget (about half a megabyte for CD audio), the
// bisection a few windows of frames; a decode from the start reads everything before the target.
constexpr uint64_t kMostBytesPerSeek = 1024 * 1024;
constexpr uint32_t kReadFrames = 3000;

// A reader over bytes in memory that counts what it costs.
struct CountedReader {
    SmartPtr<RecordingInputStream> stream;
    SmartPtr<AudioFrameReader> reader;

    explicit CountedReader(std::vector<uint8_t> const& bytes)
        : stream(new RecordingInputStream(bytes)),
          reader(dsp::FlacAudioDecoderMethod::getInstance().open(SmartPtr<base::core::InputStream>(stream))) {}

    dsp::FlacDecoderImpl const& decoder() const {
        return *static_cast<dsp::FlacAudioFrameReader*>(reader.get())->getDecoder();
    }
};

// What one fresh seek delivered and cost.
struct Seek {
    std::string error;
    std::vector<float> floats;
    uint64_t libraryCalls = 0;
    uint64_t bytesRead = 0;
};

Seek freshSeek(std::vector<uint8_t> const& bytes, uint64_t target) {
    CountedReader counted(bytes);
    uint64_t const callsBefore = counted.decoder().getLibraryCallCount();
    uint64_t const bytesBefore = counted.stream->bytesRead();
    Seek seek;
    seek.floats.resize(size_t(kReadFrames) * counted.reader->getChannelCount());
    uint32_t n = 0;
    seek.error = thrownMessage([&] {
        counted.reader->seekToFrame(target);
        seek.libraryCalls = counted.decoder().getLibraryCallCount() - callsBefore;
        seek.bytesRead = counted.stream->bytesRead() - bytesBefore;
        n = counted.reader->readAsManyInterleavedFloatFramesAsPossible(seek.floats.data(), kReadFrames);
    });
    if (seek.error == "(nothing thrown)") {
        seek.error.clear();
    } else if (seek.libraryCalls == 0) {  // the seek raised: all it cost
        seek.libraryCalls = counted.decoder().getLibraryCallCount() - callsBefore;
        seek.bytesRead = counted.stream->bytesRead() - bytesBefore;
    }
    seek.floats.resize(size_t(n) * counted.reader->getChannelCount());
    return seek;
}

// The floats of libFLAC's straight decode from `target` on, as many as a read of kReadFrames gets.
std::vector<float> referenceFloats(LibFlacDecode const& reference, uint64_t target) {
    std::vector<float> const all = expectedFloats(reference.audio);
    size_t const channels = reference.audio.channels;
    size_t const from = std::min(all.size(), size_t(target) * channels);
    size_t const to = std::min(all.size(), from + size_t(kReadFrames) * channels);
    return std::vector<float>(all.begin() + std::ptrdiff_t(from), all.begin() + std::ptrdiff_t(to));
}

std::vector<uint64_t> spreadTargets(uint64_t frames) {
    return {frames / 10, frames / 2, frames * 9 / 10, frames * 99 / 100, frames - 1};
}

// Streams on which libFLAC's search fails for frames that decode; a fresh seek lands where a
// straight decode puts the frame, at about the cost of a seek.
TEST(FlacMissedSearch, FindsTheFrameByBisectionOverTheBytes) {
    dsp::test::RawAudio const stereo = dsp::test::noise(1'500'000, 2, 16);
    std::vector<uint8_t> const late =
        dsp::test::withSeekPointsMoved(dsp::test::encodedInMemory(stereo, 1152, true, 60), 40);
    std::vector<uint8_t> const pastTheEnd =
        dsp::test::withSeekPointsMoved(dsp::test::encodedInMemory(stereo, 4096, true, 60), 1u << 30);
    struct Case {
        char const* name;
        std::vector<uint8_t> const& bytes;
        std::vector<uint64_t> targets;
    };
    std::vector<uint8_t> const pipe = dsp::test::encodedInMemory(dsp::test::ramp(400'000), 4096, false, 0);
    Case const cases[] = {
        {"every seek point 40 bytes late", late, spreadTargets(1'500'000)},
        {"every seek point past the end", pastTheEnd, spreadTargets(1'500'000)},
        // Frames that libFLAC's search without a length misses (seen), and others.
        {"written to a pipe: no length, no seek table", pipe, {339968, 393216, 200'000, 399'999}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LibFlacDecode const reference = decodeWithLibFlac(c.bytes);
        ASSERT_TRUE(reference.complete);
        for (uint64_t target : c.targets) {
            SCOPED_TRACE(target);
            Seek const seek = freshSeek(c.bytes, target);
            EXPECT_EQ("", seek.error);
            EXPECT_TRUE(seek.floats == referenceFloats(reference, target)) << "other samples than libFLAC's";
            EXPECT_LE(seek.libraryCalls, kMostLibraryCallsPerSeek);
            EXPECT_LE(seek.bytesRead, kMostBytesPerSeek);
        }
    }
}

// A partial download: the file stops half-way through the frames its STREAMINFO reports. A seek
// into the missing part fails at once and says that the data ends before the target; one into
// the part that is there delivers libFLAC's samples.
TEST(FlacMissedSearch, ASeekBeyondTheDataOfACutFileFailsAtOnce) {
    std::vector<uint8_t> const whole = dsp::test::encodedInMemory(dsp::test::noise(1'500'000, 2, 16), 4096, true, 60);
    std::vector<size_t> const frameOffsets = dsp::test::flacFrameOffsets(whole);
    size_t const half = frameOffsets[frameOffsets.size() / 2];
    struct Case {
        char const* name;
        size_t size;
    };
    Case const cases[] = {
        {"cut inside a frame", half + 1000},
        {"cut between two frames", half},
    };
    uint64_t const total = dsp::test::streamInfoTotalSamples(whole);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> const cut(whole.begin(), whole.begin() + std::ptrdiff_t(c.size));
        LibFlacDecode const reference = decodeWithLibFlac(cut);
        uint64_t const readable = reference.audio.samples.size() / 2;
        ASSERT_FALSE(reference.complete && readable == total);
        for (uint64_t target : {total * 3 / 4, readable, total - 1}) {
            SCOPED_TRACE(target);
            Seek const seek = freshSeek(cut, target);
            EXPECT_EQ("Error seeking to position in flac file: the data ends at frame " + std::to_string(readable) +
                          ", before frame " + std::to_string(target),
                      seek.error);
            EXPECT_LE(seek.libraryCalls, kMostLibraryCallsPerSeek);
            EXPECT_LE(seek.bytesRead, kMostBytesPerSeek);
        }
        uint64_t const inside = readable - kReadFrames - 100;
        Seek const seek = freshSeek(cut, inside);
        EXPECT_EQ("", seek.error);
        EXPECT_TRUE(seek.floats == referenceFloats(reference, inside)) << "other samples than libFLAC's";
    }
}

// Frames whose numbers cannot say where they lie (here every frame a copy of frame 0, as a hostile
// file makes them) are counted from the first by their headers, without libFLAC decoding them.
TEST(FlacMissedSearch, FramesWithUselessNumbersAreCountedWithoutDecodingThem) {
    dsp::test::SilentFrames silent;
    silent.frames = 20000;
    silent.numbered = false;
    std::vector<uint8_t> const bytes = dsp::test::silentFramesFlac(silent);
    uint64_t const frames = silent.frames * silent.blockSize;
    for (uint64_t target : spreadTargets(frames)) {
        SCOPED_TRACE(target);
        Seek const seek = freshSeek(bytes, target);
        EXPECT_EQ("", seek.error);
        EXPECT_EQ(std::min<uint64_t>(kReadFrames, frames - target), seek.floats.size());
        EXPECT_TRUE(std::all_of(seek.floats.begin(), seek.floats.end(), [](float f) { return f == 0; }));
        EXPECT_LE(seek.libraryCalls, kMostLibraryCallsPerSeek);
    }
}

// A stream written to a pipe reports no length; it is counted at open by libFLAC skipping its
// frames, which checks them whole but decodes no sample. Then it reads as libFLAC decodes it.
TEST(FlacMissedSearch, StreamOfUnknownLengthIsCountedWithoutDecodingASample) {
    dsp::test::SilentFrames copies;
    copies.frames = 20000;
    copies.lengthKnown = false;
    copies.numbered = false;
    dsp::test::RawAudio const audio = dsp::test::noise(300'000, 2, 16);
    struct Case {
        char const* name;
        std::vector<uint8_t> bytes;
        uint64_t frames;
    };
    Case const cases[] = {
        {"copies of a frame of 65,535 silent samples", dsp::test::silentFramesFlac(copies),
         copies.frames * copies.blockSize},
        {"noise in blocks of 4096", dsp::test::encodedInMemory(audio, 4096, false, 0), 300'000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0u, dsp::test::streamInfoTotalSamples(c.bytes)) << "the fixture should not know its length";
        CountedReader counted(c.bytes);
        EXPECT_EQ(int64_t(c.frames), counted.reader->getFrameCount());
        EXPECT_EQ(0u, counted.decoder().getDecodedBlockCount());
        Seek const last = freshSeek(c.bytes, c.frames - 100);
        EXPECT_EQ("", last.error);
        EXPECT_EQ(100u * counted.reader->getChannelCount(), last.floats.size());
        EXPECT_LE(last.libraryCalls, kMostLibraryCallsPerSeek);
    }
    // Every sample of the noise as libFLAC decodes it.
    LibFlacDecode const reference = decodeWithLibFlac(cases[1].bytes);
    CountedReader counted(cases[1].bytes);
    std::vector<float> all(reference.audio.samples.size());
    ASSERT_EQ(300'000u, counted.reader->readAsManyInterleavedFloatFramesAsPossible(all.data(), 300'000));
    EXPECT_TRUE(all == expectedFloats(reference.audio));
}

}  // namespace
