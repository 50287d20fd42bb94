#pragma once

#include "base/core/InputStream.h"
#include "base/core/SmartPtr.h"
#include "dsp/AudioFrameReader.h"
#include "dsp/SampleDataFormat.h"

#include <memory>

namespace dsp {

// Reads WAV/RF64 sample data through a buffer of whole frames and converts each run with the
// file's sample format. The stream must be positioned at frame 0 when the reader is built.
class UncompressedAudioFrameReader : public AudioFrameReader {
public:
    UncompressedAudioFrameReader(base::core::SmartPtr<base::core::InputStream> const& stream,
                                 SampleDataFormat const& format, uint32_t blockAlign, int channelCount, int sampleRate,
                                 int64_t frameCount, uint32_t framesPerBuffer);
    ~UncompressedAudioFrameReader() override;

    uint32_t readFrames(float* const* channels, uint32_t offset, uint32_t frames) override;
    uint32_t readInterleavedFloatFrames(float* destination, uint32_t frames) override;
    uint32_t readInterleaved16BitFrames(int16_t* destination, uint32_t frames, uint8_t bits) override;
    bool supportsSeek() override;
    void seekToFrame(uint64_t frame) override;
    void close() override;

    // The bytes the fill buffer holds now (tests check what a small file costs).
    uint64_t getBufferBytes() const { return uint64_t(mBufferCapacityFrames) * mBlockAlign; }

protected:
    base::core::SmartPtr<base::core::InputStream> mStream;
    uint64_t mDataStart;
    uint32_t mBlockAlign;

private:
    // Frames available at the read index, refilling the buffer when it is used up.
    uint32_t fillBuffer();
    // Moves past the used buffer; returns how many frames the next fill reads (0 at the end).
    uint32_t nextFillFrames();
    // Reads up to `frames` whole frames into `target`; returns how many it read.
    uint32_t readFill(uint8_t* target, uint32_t frames);
    // The reader's buffer, with room for at least `frames` frames.
    uint8_t* bufferFor(uint32_t frames);
    // Seeks the stream to the buffer's first frame; false when no stream can hold that offset.
    bool moveStreamToBuffer();
    bool canFillDestinationDirectly(uint32_t frames) const;
    // Whether a frame holds exactly channels x sample width bytes, so a run converts in one call.
    bool framesArePacked() const;
    uint8_t const* frameAt(uint32_t index) const { return mBuffer.get() + uint64_t(index) * mBlockAlign; }
    // Delivers up to `frames` buffered frames: `convert(bytes, first, count)` converts `count`
    // stored frames from `bytes` into the destination from its frame `first` on.
    template <typename Convert>
    uint32_t deliverBuffered(uint32_t frames, Convert convert);

    SampleDataFormat const* mFormat;
    uint32_t mBufferFrames;
    // Allocated by the first fill that needs it, grown up to `mBufferFrames` frames.
    std::unique_ptr<uint8_t[]> mBuffer;
    uint32_t mBufferCapacityFrames = 0;
    uint64_t mBufferStartFrame = 0;
    uint32_t mFramesInBuffer = 0;
    uint32_t mReadIndex = 0;
    // False when the stream may not be where the next fill starts (after a seek that left it
    // where it was, a failed read, a partial frame dropped): the next fill moves it first.
    bool mStreamAtBuffer = true;
};

// The reader of a file that is still being written: its frame count follows the file's length,
// so frames appended after opening become readable.
class RecordingWavAudioFrameReader : public UncompressedAudioFrameReader {
public:
    using UncompressedAudioFrameReader::UncompressedAudioFrameReader;

    int64_t getFrameCount() override;
    bool isBeingRecorded() override { return true; }
};

}  // namespace dsp
