#include "dsp/UncompressedAudioFrameReader.h"

#include <algorithm>
#include <limits>

namespace dsp {

UncompressedAudioFrameReader::UncompressedAudioFrameReader(base::core::SmartPtr<base::core::InputStream> const& stream,
                                                           SampleDataFormat const& format, uint32_t blockAlign,
                                                           int channelCount, int sampleRate, int64_t frameCount,
                                                           uint32_t framesPerBuffer)
    : AudioFrameReader(uint32_t(channelCount), sampleRate, frameCount),
      mStream(stream),
      mDataStart(stream->canSeek() ? stream->getPosition() : 0),
      mBlockAlign(blockAlign),
      mFormat(&format),
      mBufferFrames(framesPerBuffer) {}

UncompressedAudioFrameReader::~UncompressedAudioFrameReader() {}

bool UncompressedAudioFrameReader::framesArePacked() const {
    return mBlockAlign == mChannelCount * uint32_t(mFormat->getBytesPerSample());
}

uint32_t UncompressedAudioFrameReader::fillBuffer() {
    if (mFramesInBuffer > mReadIndex)
        return mFramesInBuffer - mReadIndex;
    uint32_t const frames = nextFillFrames();
    if (frames == 0)
        return 0;
    mFramesInBuffer = readFill(bufferFor(frames), frames);
    return mFramesInBuffer;
}

uint8_t* UncompressedAudioFrameReader::bufferFor(uint32_t frames) {
    // The buffer grows to what fills need, up to a whole fill: a file of a few frames costs a
    // few frames however wide they are (up to 64 KiB each), and a recording that grows by a
    // few frames at a time does not reallocate on every fill.
    if (frames > mBufferCapacityFrames) {
        uint32_t const capacity = std::min(mBufferFrames, std::max(frames, 2 * mBufferCapacityFrames));
        mBuffer.reset(new uint8_t[size_t(capacity) * mBlockAlign]);
        mBufferCapacityFrames = capacity;
    }
    return mBuffer.get();
}

uint32_t UncompressedAudioFrameReader::nextFillFrames() {
    mBufferStartFrame += mReadIndex;
    mFramesInBuffer = mReadIndex = 0;
    if (!mHasFrameCount)
        return mBufferFrames;
    int64_t const count = getFrameCount();
    if (count <= 0 || mBufferStartFrame >= uint64_t(count))
        return 0;
    return uint32_t(std::min<uint64_t>(mBufferFrames, uint64_t(count) - mBufferStartFrame));
}

uint32_t UncompressedAudioFrameReader::readFill(uint8_t* target, uint32_t frames) {
    if (!mStreamAtBuffer && !moveStreamToBuffer())
        return 0;
    try {
        uint64_t n = mStream->readBytes(target, uint64_t(frames) * mBlockAlign);
        while (n % mBlockAlign != 0) {
            uint64_t got = mStream->readBytes(target + n, mBlockAlign - n % mBlockAlign);
            if (got == 0) {
                // A partial frame at the end of the file is dropped, but the stream is after
                // its bytes: a recording cut back mid-frame and grown again has the whole frame
                // there later, and the next fill must begin at its first byte.
                n -= n % mBlockAlign;
                if (mStream->canSeek())
                    mStreamAtBuffer = false;
                break;
            }
            n += got;
        }
        return uint32_t(n / mBlockAlign);
    } catch (...) {
        // Bytes read before the failure moved the stream but are not frames of the buffer: the
        // next fill seeks back to the buffer's first frame rather than read from mid-frame.
        if (mStream->canSeek())
            mStreamAtBuffer = false;
        throw;
    }
}

bool UncompressedAudioFrameReader::canFillDestinationDirectly(uint32_t frames) const {
    // Stored frames that already are interleaved floats, a used-up buffer and a request that
    // takes a whole fill: the fill can land in the caller's memory and be cleaned there, which
    // spares one copy per fill. The stream sees the same reads and the caller the same counts;
    // only a seek back into that fill reads it from the stream again.
    return mFormat == &SampleDataFormat::getFloat32LE() && framesArePacked() && mReadIndex == mFramesInBuffer &&
           frames >= mBufferFrames;
}

template <typename Convert>
uint32_t UncompressedAudioFrameReader::deliverBuffered(uint32_t frames, Convert convert) {
    uint32_t const available = fillBuffer();
    if (available == 0)
        return 0;
    uint32_t const k = std::min(frames, available);
    if (framesArePacked()) {
        convert(frameAt(mReadIndex), 0, k);
    } else {
        for (uint32_t i = 0; i < k; ++i)
            convert(frameAt(mReadIndex + i), i, 1);
    }
    mReadIndex += k;
    return k;
}

uint32_t UncompressedAudioFrameReader::readFrames(float* const* channels, uint32_t offset, uint32_t frames) {
    return deliverBuffered(frames, [&](uint8_t const* bytes, uint32_t first, uint32_t count) {
        mFormat->toFloatChannels(bytes, channels, offset + first, count, mChannelCount);
    });
}

uint32_t UncompressedAudioFrameReader::readInterleavedFloatFrames(float* destination, uint32_t frames) {
    if (canFillDestinationDirectly(frames)) {
        uint8_t* const bytes = reinterpret_cast<uint8_t*>(destination);
        uint32_t const frames = nextFillFrames();
        uint32_t const k = frames == 0 ? 0 : readFill(bytes, frames);
        mFormat->toFloatInterleaved(bytes, destination, k * mChannelCount);
        mBufferStartFrame += k;  // nothing stays buffered: the fill went to the caller
        return k;
    }
    return deliverBuffered(frames, [&](uint8_t const* bytes, uint32_t first, uint32_t count) {
        mFormat->toFloatInterleaved(bytes, destination + uint64_t(first) * mChannelCount, count * mChannelCount);
    });
}

uint32_t UncompressedAudioFrameReader::readInterleaved16BitFrames(int16_t* destination, uint32_t frames, uint8_t bits) {
    return deliverBuffered(frames, [&](uint8_t const* bytes, uint32_t first, uint32_t count) {
        mFormat->toInt16Interleaved(bytes, destination + uint64_t(first) * mChannelCount, count * mChannelCount, bits);
    });
}

bool UncompressedAudioFrameReader::supportsSeek() { return mStream->canSeek(); }

void UncompressedAudioFrameReader::seekToFrame(uint64_t frame) {
    if (frame >= mBufferStartFrame && frame - mBufferStartFrame <= mFramesInBuffer) {
        mReadIndex = uint32_t(frame - mBufferStartFrame);
        return;
    }
    mBufferStartFrame = frame;
    mFramesInBuffer = mReadIndex = 0;
    mStreamAtBuffer = false;
    // Every frame number is a valid target, but a file system refuses offsets far past a
    // file's end (ext4 beyond 16 TiB, any beyond 2^63). At or past the last frame nothing is
    // read, so the stream moves only once a fill finds frames there (a recording that grew).
    if (mStream->canSeek() && frame >= uint64_t(std::max<int64_t>(getFrameCount(), 0)))
        return;
    moveStreamToBuffer();
}

bool UncompressedAudioFrameReader::moveStreamToBuffer() {
    // An offset beyond 2^63 - 1 is in no file (file offsets are signed 64-bit): nothing to read.
    uint64_t const lastOffset = uint64_t(std::numeric_limits<int64_t>::max());
    if (mBufferStartFrame > (lastOffset - mDataStart) / mBlockAlign)
        return false;
    mStream->seek(mDataStart + mBufferStartFrame * mBlockAlign);
    mStreamAtBuffer = true;
    return true;
}

void UncompressedAudioFrameReader::close() {
    // Frames still buffered are dropped too, so that every read after closing reaches the
    // closed stream and fails there.
    mBufferStartFrame += mReadIndex;
    mFramesInBuffer = mReadIndex = 0;
    mStream->close();
}

int64_t RecordingWavAudioFrameReader::getFrameCount() {
    uint64_t const length = mStream->getLength();
    if (length <= mDataStart)
        return 0;
    return int64_t((length - mDataStart) / mBlockAlign);
}

}  // namespace dsp
