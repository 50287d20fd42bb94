#pragma once

#include "base/core/InputStream.h"
#include "dsp/FlacFrameHeader.h"

#include <cstdint>
#include <vector>

namespace dsp {

// Finds where the frame holding a sample begins, reading the stream's bytes without libFLAC: by
// bisection over byte offsets, checked against the frame headers' numbers, or, where those
// numbers cannot be trusted, by stepping from frame to frame from the first. Only frames whose
// header (CRC-8) and whole bytes (CRC-16) are intact and that another header or the end of the
// stream follows count, so that a sync code inside audio data is not taken for a frame.
class FlacFrameLocator {
public:
    // What STREAMINFO and the first frame's offset tell about the stream.
    struct StreamFacts {
        uint64_t audioStart = 0;    // byte offset of the first frame
        uint64_t length = 0;        // bytes in the stream
        uint64_t totalSamples = 0;  // frames of audio, as far as known
        uint32_t sampleRate = 0;
        uint32_t channels = 0;
        uint32_t fixedBlockSize = 0;  // STREAMINFO's block size when its smallest and largest agree, else 0
    };

    // Where a frame begins: its first sample, as a straight decode numbers it, and its byte offset.
    struct FrameStart {
        uint64_t sample = 0;
        uint64_t offset = 0;
    };

    // Borrows the stream for the locator's life; moves its position.
    FlacFrameLocator(base::core::InputStream& stream, StreamFacts const& facts);

    // The start of the frame that holds `sample`, or, where the intact frames end before it, the
    // end of the last intact frame on the way there (the first frame's start when even that one
    // is damaged). A decode from there reaches `sample` or meets the damage or the end of the
    // data. Stream errors propagate.
    FrameStart frameStartBefore(uint64_t sample);

    // Where the run of intact frames that starts at `from` ends: the first offset, with the sample
    // a straight decode reaches there, at which no intact frame starts (the stream's length after
    // its last frame). Reads each byte on the way about once and decodes nothing.
    FrameStart endOfIntactFrames(FrameStart from);

private:
    struct Frame {
        FlacFrameHeader header;
        uint64_t offset = 0;
        uint64_t end = 0;  // where the next frame begins
    };

    FrameStart bisect(Frame first, uint64_t sample);
    FrameStart stepFrom(Frame frame, FrameStart at, uint64_t sample);
    // The first sample a frame claims by its number; false when the number cannot say.
    bool claimedSample(Frame const& frame, uint64_t& sample) const;
    // The first intact frame that starts in [from, limit).
    bool findFrame(uint64_t from, uint64_t limit, Frame& frame);
    bool intactFrameAt(uint64_t offset, Frame& frame);
    // A frame header of this stream's channels and rate at `offset`.
    bool headerAt(uint64_t offset, FlacFrameHeader& header);
    // A frame header of any format.
    bool anyHeaderAt(uint64_t offset, FlacFrameHeader& header);
    bool anyHeaderAt(uint64_t offset);
    // Points `data` at the stream's bytes from `offset` on, at least `wanted` of them unless the
    // stream ends first; returns how many there are.
    size_t bytesAt(uint64_t offset, size_t wanted, uint8_t const*& data);

    base::core::InputStream& mStream;
    StreamFacts mFacts;
    // Bytes the frame checks may still take in. Stepping takes in each byte once; headers that
    // are not frames (a crafted file could hold one every few bytes) each cost up to a frame's
    // largest size, so without a bound a search could take time in the square of the length.
    uint64_t mCheckBytesLeft;
    std::vector<uint8_t> mWindow;
    uint64_t mWindowStart = 0;
    size_t mWindowCount = 0;
};

}  // namespace dsp
