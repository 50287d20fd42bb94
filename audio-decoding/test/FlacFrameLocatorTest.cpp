// The locator against libFLAC's own straight decode: for every frame of many layouts, the frame
// start it finds for a sample is the one at which libFLAC found the frame holding that sample.

#include "FlacEncoder.h"
#include "FlacTestFiles.h"
#include "LibFlacReference.h"

#include "base/core/MemoryInputStream.h"
#include "dsp/FlacFrameLocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dsp::FlacFrameLocator;
using dsp::test::decodeWithLibFlac;
using dsp::test::LibFlacDecode;

namespace {

// Returns `a` with `b` appended; the layouts use it to put bytes that are not frames (a tag,
// zeros) behind an encoded stream.
std::vector<uint8_t> joined(std::vector<uint8_t> a, std::vector<uint8_t> const& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the reader hands the locator: STREAMINFO's fields, the first frame's offset from libFLAC,
// and the frames libFLAC counted where STREAMINFO has no total.
FlacFrameLocator::StreamFacts factsOf(std::vector<uint8_t> const& bytes, LibFlacDecode const& reference) {
    FlacFrameLocator::StreamFacts facts;
    // The audio start is the offset at which libFLAC met its first frame, so the locator and the
    // reference agree on where frames begin.
    facts.audioStart = reference.frames.front().offset;
    facts.length = bytes.size();
    // A total of 0 in STREAMINFO means the length is unknown, as for the pipe layout; the count
    // libFLAC decoded stands in, e.g. 400,000 interleaved stereo values give 200,000.
    facts.totalSamples = dsp::test::streamInfoTotalSamples(bytes);
    if (facts.totalSamples == 0)
        facts.totalSamples = reference.audio.samples.size() / reference.audio.channels;
    facts.sampleRate = reference.audio.sampleRate;
    facts.channels = reference.audio.channels;
    // Bytes 8 to 11 are STREAMINFO's two 16-bit big-endian fields, smallest and largest block
    // size, behind the 4-byte marker and the 4-byte block header.
    uint32_t const smallest = uint32_t(bytes[8]) << 8 | bytes[9], largest = uint32_t(bytes[10]) << 8 | bytes[11];
    // Equal sizes mean every frame but perhaps the last has that size; differing sizes give 0,
    // which marks a stream of variable block size.
    facts.fixedBlockSize = smallest == largest ? largest : 0;
    return facts;
}

struct Layout {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Layout> layouts() {
    dsp::test::RawAudio const stereo = dsp::test::noise(200'000, 2, 16);
    dsp::test::RawAudio const mono24 = dsp::test::noise(30'000, 1, 24);
    dsp::test::RawAudio const eight = dsp::test::noise(6'000, 8, 24);
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < 80; ++i)
        sizes.push_back(std::vector<uint32_t>{4096, 1152, 17, 576, 4608, 1000, 192, 3333, 256, 16}[(i * 7) % 10]);
    uint64_t variableFrames = 0;
    for (uint32_t size : sizes)
        variableFrames += size;
    // The noise is exactly as long as the sizes add up to (8 × 15,246 = 121,968 frames), so every
    // listed block is filled.
    dsp::test::RawAudio const varied = dsp::test::noise(uint32_t(variableFrames), 2, 16);
    dsp::test::FlacEncoding variable;
    variable.channels = 2;
    dsp::test::SilentFrames silent;
    silent.frames = 400;
    silent.blockSize = 16384;
    // The copies differ only in that their frames are not numbered, so the frame numbers cannot
    // place a frame and the locator must count from the first.
    dsp::test::SilentFrames copies = silent;
    copies.numbered = false;
    return {
        {"stereo in blocks of 4096", dsp::test::encodedInMemory(stereo, 4096)},
        {"24 bits in blocks of 192", dsp::test::encodedInMemory(mono24, 192)},
        {"8 channels of 24 bits in blocks of 16", dsp::test::encodedInMemory(eight, 16)},
        {"variable block sizes", dsp::test::encodeVariableBlockSizeFlac(variable, varied.samples, sizes)},
        {"written to a pipe", dsp::test::encodedInMemory(stereo, 4096, false)},
        {"an ID3v1 tag behind", joined(dsp::test::encodedInMemory(stereo, 4096), dsp::test::id3v1Tag("take"))},
        {"zero bytes behind", joined(dsp::test::encodedInMemory(mono24, 192), std::vector<uint8_t>(5000))},
        {"frames of silence, 13 or 14 bytes each", dsp::test::silentFramesFlac(silent)},
        {"copies of frame 0: the numbers say nothing", dsp::test::silentFramesFlac(copies)},
    };
}

// Empty when the locator's frame start matches `expected` in both sample and byte offset,
// otherwise a message giving both; each call builds a fresh locator, so no lookup can lean on an
// earlier one.
std::string locate(FlacFrameLocator::StreamFacts const& facts, std::vector<uint8_t> const& bytes, uint64_t sample,
                   LibFlacDecode::Frame const& expected) {
    base::core::MemoryInputStream stream(bytes.data(), bytes.size(), nullptr);
    FlacFrameLocator::FrameStart const found = FlacFrameLocator(stream, facts).frameStartBefore(sample);
    if (found.sample == expected.sample && found.offset == expected.offset)
        return "";
    return "sample " + std::to_string(sample) + ": found " + std::to_string(found.sample) + " at byte " +
           std::to_string(found.offset) + ", libFLAC " + std::to_string(expected.sample) + " at byte " +
           std::to_string(expected.offset);
}

TEST(FlacFrameLocator, FindsTheFrameLibFlacDecodesForEverySample) {
    for (Layout const& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        LibFlacDecode const reference = decodeWithLibFlac(layout.bytes);
        FlacFrameLocator::StreamFacts const facts = factsOf(layout.bytes, reference);
        // libFLAC reports lost sync in bytes behind the last frame; the frames before are all there.
        ASSERT_EQ(facts.totalSamples, reference.audio.samples.size() / reference.audio.channels);
        // Either libFLAC decoded to the end, or STREAMINFO supplies the total, so the facts never
        // rest on a count cut short.
        ASSERT_TRUE(reference.complete || dsp::test::streamInfoTotalSamples(layout.bytes) != 0);
        std::vector<std::string> failures;
        // The step keeps the check to about 120 frames per layout: with 400 frames it is 400 / 120
        // + 1 = 4.
        size_t const step = reference.frames.size() / 120 + 1;
        // Once `i` lands within three frames of the end it advances by one, so from there every
        // later frame is checked.
        for (size_t i = 0; i < reference.frames.size(); i += (i + 3 >= reference.frames.size() ? 1 : step)) {
            LibFlacDecode::Frame const& frame = reference.frames[i];
            for (uint64_t sample :
                 {frame.sample, frame.sample + frame.blockSize / 2, frame.sample + frame.blockSize - 1}) {
                std::string const failure = locate(facts, layout.bytes, sample, frame);
                if (!failure.empty())
                    failures.push_back(failure);
            }
        }
        // gtest builds the streamed message only when the expectation fails, so `front()` is
        // reached only when there are failures.
        EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first " << failures.front();
    }
}

// A file cut short, as a partial download leaves it: samples beyond its last whole frame lead to
// where that frame ends, from which a decode meets the end of the data.
TEST(FlacFrameLocator, LeadsToTheEndOfTheLastWholeFrameOfACutFile) {
    for (Layout const& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        LibFlacDecode const whole = decodeWithLibFlac(layout.bytes);
        // Not const: only `length` is changed for each cut, while `totalSamples` keeps the whole
        // file's count, so STREAMINFO claims more samples than the cut data holds.
        FlacFrameLocator::StreamFacts facts = factsOf(layout.bytes, whole);
        for (size_t cutFrame : {whole.frames.size() / 3, whole.frames.size() - 1}) {
            LibFlacDecode::Frame const& frame = whole.frames[cutFrame];
            // The frame's size in bytes runs to the next frame's offset or, for the last frame, to
            // where libFLAC's frames end.
            uint64_t const frameBytes =
                (cutFrame + 1 < whole.frames.size() ? whole.frames[cutFrame + 1].offset : whole.framesEnd) -
                frame.offset;
            // Cut before the frame, and inside it one byte short of its end.
            for (uint64_t into : {uint64_t(0), frameBytes - 1}) {
                std::vector<uint8_t> const cut(layout.bytes.begin(),
                                               layout.bytes.begin() + std::ptrdiff_t(frame.offset + into));
                SCOPED_TRACE(cut.size());
                // SCOPED_TRACE names the cut size, so a failure shows which cut it came from.
                facts.length = cut.size();
                // The expected start is the cut frame's own sample and offset, with a block size
                // of 0, because no whole frame begins there.
                LibFlacDecode::Frame const end{frame.sample, frame.offset, 0};
                EXPECT_EQ("", locate(facts, cut, facts.totalSamples - 1, end));
                EXPECT_EQ("", locate(facts, cut, end.sample, end));
                // The sample just before the cut frame still lies in the preceding whole frame, so
                // it must lead to that frame's start.
                EXPECT_EQ("", locate(facts, cut, end.sample - 1, whole.frames[cutFrame - 1]));
            }
        }
    }
}

}  // namespace
