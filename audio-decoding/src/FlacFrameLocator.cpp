#include "dsp/FlacFrameLocator.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dsp {

namespace {

// Bytes read from the stream at a time: a few frames of CD audio.
constexpr size_t kWindowBytes = 16 * 1024;

// Within this many frames of the target, stepping from frame to frame costs no more than a probe.
constexpr uint64_t kStepFrames = 2;

// What the frame checks of one search may take in: every byte of the stream a few times over.
constexpr uint64_t kCheckedBytesPerStreamByte = 4;
constexpr uint64_t kLeastCheckedBytes = 1024 * 1024;

}  // namespace

FlacFrameLocator::FlacFrameLocator(base::core::InputStream& stream, StreamFacts const& facts)
    : mStream(stream), mFacts(facts), mCheckBytesLeft(kCheckedBytesPerStreamByte * facts.length + kLeastCheckedBytes) {}

FlacFrameLocator::FrameStart FlacFrameLocator::frameStartBefore(uint64_t sample) {
    FrameStart const start{0, mFacts.audioStart};
    Frame first;
    if (!intactFrameAt(mFacts.audioStart, first))
        return start;
    uint64_t claim = 0;
    if (claimedSample(first, claim) && claim == 0)
        return bisect(first, sample);
    return stepFrom(first, start, sample);
}

FlacFrameLocator::FrameStart FlacFrameLocator::endOfIntactFrames(FrameStart const from) {
    Frame frame;
    if (!intactFrameAt(from.offset, frame))
        return from;
    return stepFrom(frame, from, std::numeric_limits<uint64_t>::max());
}

// Narrows [low frame, limit) around the target by the numbers of the frames found in between,
// guessing where the target lies from the bytes per sample seen so far, and halving the span
// whenever a guess did not. Numbers that contradict each other (going backwards, a block size a
// fixed-size stream does not have) leave the numbers untrusted: the frames are then counted from
// the first, as a straight decode counts them.
FlacFrameLocator::FrameStart FlacFrameLocator::bisect(Frame const first, uint64_t const sample) {
    FrameStart const start{0, mFacts.audioStart};
    Frame low = first;
    uint64_t lowSample = 0;
    uint64_t limit = mFacts.length;  // no intact frame from here on claims a sample up to the target
    uint64_t anchorOffset = mFacts.length;
    uint64_t anchorSample = std::max(mFacts.totalSamples, sample + 1);
    bool halve = false;
    for (;;) {
        uint64_t const lowEnd = lowSample + low.header.blockSize;
        if (sample < lowEnd)
            return {lowSample, low.offset};
        bool const lastFrame = low.end >= mFacts.length;
        if (!low.header.variableBlockSize && low.header.blockSize != mFacts.fixedBlockSize && !lastFrame)
            return stepFrom(first, start, sample);
        if (limit <= low.end || sample - lowEnd < kStepFrames * low.header.blockSize) {
            Frame next;
            uint64_t claim = 0;
            if (!intactFrameAt(low.end, next))
                return {lowEnd, low.end};
            if (!claimedSample(next, claim) || next.header.variableBlockSize != first.header.variableBlockSize ||
                claim != lowEnd)
                return stepFrom(first, start, sample);
            low = next;
            lowSample = lowEnd;
            continue;
        }

        uint64_t const span = limit - low.end;
        uint64_t probe = low.end + span / 2;
        if (!halve) {
            double const fraction = double(sample - lowEnd) / double(anchorSample - lowEnd);
            // Aimed a frame early, so that the first frame after the probe is the one sought.
            double const guess =
                double(low.end) + fraction * double(anchorOffset - low.end) - double(low.end - low.offset);
            probe = guess <= double(low.end) ? low.end : std::min<uint64_t>(uint64_t(guess), limit - 1);
        }
        Frame found;
        uint64_t claim = 0;
        bool const got = findFrame(probe, limit, found);
        if (got && (!claimedSample(found, claim) || found.header.variableBlockSize != first.header.variableBlockSize ||
                    claim < lowEnd))
            return stepFrom(first, start, sample);
        if (got && claim <= sample) {
            low = found;
            lowSample = claim;
        } else {
            limit = probe;
            if (got) {
                anchorOffset = found.offset;
                anchorSample = claim;
            }
        }
        halve = (limit > low.end ? limit - low.end : 0) > span / 2;
    }
}

// From an intact frame at a known position, on from frame to frame by their block sizes.
FlacFrameLocator::FrameStart FlacFrameLocator::stepFrom(Frame frame, FrameStart at, uint64_t const sample) {
    for (;;) {
        if (sample - at.sample < frame.header.blockSize)
            return at;
        FrameStart const next{at.sample + frame.header.blockSize, frame.end};
        if (!intactFrameAt(frame.end, frame))
            return next;
        at = next;
    }
}

bool FlacFrameLocator::claimedSample(Frame const& frame, uint64_t& sample) const {
    if (frame.header.variableBlockSize) {
        sample = frame.header.number;
        return true;
    }
    if (mFacts.fixedBlockSize == 0)
        return false;
    sample = frame.header.number * mFacts.fixedBlockSize;
    return true;
}

bool FlacFrameLocator::findFrame(uint64_t from, uint64_t const limit, Frame& frame) {
    while (from < limit) {
        uint8_t const* data = nullptr;
        size_t const available = bytesAt(from, 2, data);
        if (available < 2)
            return false;
        size_t const scanned = static_cast<size_t>(std::min<uint64_t>(available - 1, limit - from));
        auto const* sync = static_cast<uint8_t const*>(std::memchr(data, 0xFF, scanned));
        if (!sync) {
            from += scanned;
            continue;
        }
        uint64_t const candidate = from + static_cast<uint64_t>(sync - data);
        if ((sync[1] & 0xFE) == 0xF8 && intactFrameAt(candidate, frame))
            return true;
        from = candidate + 1;
    }
    return false;
}

// A header at `offset`, then the first byte at which the CRC-16 of the bytes before it matches
// and another header (or the end of the stream) follows. That header may be of another format:
// the CRC-16 of a frame and its checksum is 0, so a frame that is no part of this stream (a change
// of rate or channels) would otherwise pass for the rest of the frame before it.
bool FlacFrameLocator::intactFrameAt(uint64_t const offset, Frame& frame) {
    FlacFrameHeader header;
    if (!headerAt(offset, header))
        return false;
    uint8_t const* data = nullptr;
    if (bytesAt(offset, header.length, data) < header.length)
        return false;
    uint16_t crc = updateFlacFrameCrc16(0, data, header.length);
    // The CRC-16 starts no earlier than one subframe byte per channel after the header.
    uint64_t const firstCrcAt = offset + header.length + header.channels;
    uint64_t const lastEnd = std::min(mFacts.length, offset + largestFlacFrameBytes(header.blockSize, header.channels));
    uint64_t at = offset + header.length;  // the next byte the CRC takes in
    while (at + 2 <= lastEnd) {
        size_t const available = bytesAt(at, 2, data);
        if (available < 2)
            return false;
        if (mCheckBytesLeft == 0)
            return false;
        size_t const count =
            static_cast<size_t>(std::min<uint64_t>({available - 1, lastEnd - at - 1, mCheckBytesLeft}));
        size_t i = 0;
        for (; i < count; ++i) {
            if (crc == (uint16_t(data[i]) << 8 | data[i + 1]) && at + i >= firstCrcAt)
                break;
            crc = updateFlacFrameCrc16(crc, data + i, 1);
        }
        mCheckBytesLeft -= i;
        if (i == count) {
            at += count;
            continue;
        }
        uint8_t const byte = data[i];
        uint64_t const end = at + i + 2;
        if (end == mFacts.length || anyHeaderAt(end)) {
            frame.header = header;
            frame.offset = offset;
            frame.end = end;
            return true;
        }
        // A chance match inside the frame: go on past it (the window may have moved).
        crc = updateFlacFrameCrc16(crc, &byte, 1);
        at += i + 1;
    }
    return false;
}

bool FlacFrameLocator::headerAt(uint64_t offset, FlacFrameHeader& header) {
    return anyHeaderAt(offset, header) && header.channels == mFacts.channels &&
           (header.rateFromStreamInfo || header.sampleRate == mFacts.sampleRate);
}

bool FlacFrameLocator::anyHeaderAt(uint64_t offset, FlacFrameHeader& header) {
    uint8_t const* data = nullptr;
    size_t const available = bytesAt(offset, kFlacFrameHeaderMaxLength, data);
    return parseFlacFrameHeader(data, available, header);
}

bool FlacFrameLocator::anyHeaderAt(uint64_t offset) {
    FlacFrameHeader header;
    return anyHeaderAt(offset, header);
}

size_t FlacFrameLocator::bytesAt(uint64_t offset, size_t wanted, uint8_t const*& data) {
    if (offset >= mFacts.length)
        return 0;
    uint64_t const left = mFacts.length - offset;
    size_t const needed = static_cast<size_t>(std::min<uint64_t>(wanted, left));
    uint64_t const windowEnd = mWindowStart + mWindowCount;
    if (offset < mWindowStart || offset + needed > windowEnd) {
        size_t const size = static_cast<size_t>(std::min<uint64_t>(std::max(kWindowBytes, wanted), left));
        mWindow.resize(size);
        mStream.seek(offset);
        size_t count = 0;
        while (count < size) {
            uint64_t const got = mStream.readBytes(mWindow.data() + count, size - count);
            if (got == 0)
                break;
            count += static_cast<size_t>(got);
        }
        mWindowStart = offset;
        mWindowCount = count;
    }
    data = mWindow.data() + (offset - mWindowStart);
    return static_cast<size_t>(mWindowStart + mWindowCount - offset);
}

}  // namespace dsp
