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
// Opening a stream of unknown length: the metadata, then its frames counted, each place where the
// intact frames end skipped by libFLAC, and the metadata again. Skipping every frame took one call
// per frame.
constexpr uint64_t kMostLibraryCallsAtOpen = 6;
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

// A stream written to a pipe reports no length; it is counted at open by its frame headers and
// checksums, without libFLAC, which is asked only about the bytes where the run of intact frames
// ends (damage, a tag, the cut of a partial file). libFLAC skipping every frame would cost in the
// samples, not the bytes: it writes every residual of a frame even when it only skips it. The
// count is the frames libFLAC decodes, and reads deliver them as libFLAC does.
TEST(FlacMissedSearch, StreamOfUnknownLengthIsCountedWithoutDecodingASample) {
    dsp::test::SilentFrames copies;
    copies.frames = 100;
    copies.lengthKnown = false;
    copies.numbered = false;
    dsp::test::SilentFrames zeroResiduals = copies;
    zeroResiduals.zeroBitResiduals = true;
    std::vector<uint8_t> const noise = dsp::test::encodedInMemory(dsp::test::noise(300'000, 2, 16), 4096, false, 0);
    std::vector<size_t> const frameOffsets = dsp::test::flacFrameOffsets(noise);
    std::vector<uint8_t> damaged = noise;
    damaged[(frameOffsets[30] + frameOffsets[31]) / 2] ^= 0x10;
    auto const joined = [](std::vector<uint8_t> a, std::vector<uint8_t> const& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto const cut = [&](size_t size) { return std::vector<uint8_t>(noise.begin(), noise.begin() + std::ptrdiff_t(size)); };
    struct Case {
        char const* name;
        std::vector<uint8_t> bytes;
    };
    Case const cases[] = {
        {"copies of a frame of 65,535 silent samples", dsp::test::silentFramesFlac(copies)},
        {"copies of a frame of 65,535 zero residuals", dsp::test::silentFramesFlac(zeroResiduals)},
        {"noise in blocks of 4096", noise},
        {"an ID3v1 tag behind", joined(noise, dsp::test::id3v1Tag("take"))},
        {"zero bytes behind", joined(noise, std::vector<uint8_t>(5000))},
        {"cut inside the last frame", cut(noise.size() - 100)},
        {"cut between two frames", cut(frameOffsets[50])},
        {"a byte of frame 30 damaged", damaged},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0u, dsp::test::streamInfoTotalSamples(c.bytes)) << "the fixture should not know its length";
        LibFlacDecode const reference = decodeWithLibFlac(c.bytes);
        uint64_t const frames = reference.audio.samples.size() / reference.audio.channels;
        CountedReader counted(c.bytes);
        ASSERT_EQ(int64_t(frames), counted.reader->getFrameCount());
        EXPECT_EQ(0u, counted.decoder().getDecodedBlockCount());
        EXPECT_LE(counted.decoder().getLibraryCallCount(), kMostLibraryCallsAtOpen);
        std::vector<float> const expected = expectedFloats(reference.audio);
        std::vector<float> all(expected.size());
        ASSERT_EQ(frames, counted.reader->readAsManyInterleavedFloatFramesAsPossible(all.data(), uint32_t(frames)));
        EXPECT_TRUE(all == expected) << "other samples than libFLAC's";
        // Past the frames a read raises where libFLAC met damage, and ends where it met none.
        std::string const end = thrownMessage([&] { counted.reader->readAsManyInterleavedFloatFramesAsPossible(all.data(), 1); });
        EXPECT_EQ(reference.complete, end == "(nothing thrown)") << end;

        CountedReader fresh(c.bytes);
        uint64_t const callsBefore = fresh.decoder().getLibraryCallCount();
        fresh.reader->seekToFrame(frames - 100);
        EXPECT_LE(fresh.decoder().getLibraryCallCount() - callsBefore, kMostLibraryCallsPerSeek);
        ASSERT_EQ(100u, fresh.reader->readAsManyInterleavedFloatFramesAsPossible(all.data(), 100));
        EXPECT_TRUE(std::equal(all.begin(), all.begin() + 100 * reference.audio.channels,
                               expected.end() - 100 * reference.audio.channels));
    }
}

// A frame of another channel count ends the count of a stream of unknown length where libFLAC
// meets it, as it ends a read, although its checksums hold and frames of the stream follow it.
TEST(FlacMissedSearch, StreamOfUnknownLengthIsCountedToAChangeOfFormat) {
    dsp::test::SilentFrames silent;
    silent.frames = 10;
    silent.lengthKnown = false;
    std::vector<uint8_t> bytes = dsp::test::silentFramesFlac(silent);
    std::vector<uint8_t> const stereo = dsp::test::encodedInMemory(dsp::test::noise(4096, 2, 16), 4096, false, 0);
    bytes.insert(bytes.end(), stereo.begin() + std::ptrdiff_t(dsp::test::metadataLayout(stereo).audioStart),
                 stereo.end());
    std::vector<uint8_t> const more = dsp::test::silentFramesFlac(silent);
    bytes.insert(bytes.end(), more.begin() + std::ptrdiff_t(dsp::test::metadataLayout(more).audioStart), more.end());

    CountedReader counted(bytes);
    uint64_t const frames = silent.frames * silent.blockSize;
    ASSERT_EQ(int64_t(frames), counted.reader->getFrameCount());
    EXPECT_LE(counted.decoder().getLibraryCallCount(), kMostLibraryCallsAtOpen);
    std::vector<float> all(frames);
    ASSERT_EQ(frames, counted.reader->readAsManyInterleavedFloatFramesAsPossible(all.data(), uint32_t(frames)));
    EXPECT_EQ("Error reading frames from flac file: Channel count changed during reading",
              thrownMessage([&] { counted.reader->readAsManyInterleavedFloatFramesAsPossible(all.data(), 1); }));
}

}  // namespace
