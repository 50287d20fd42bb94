#pragma once

#include "base/core/RefCountable.h"
#include "base/core/String.h"

#include <cstdint>

namespace dsp {

// What opening an audio file yields: its shape, reads of frames as floats or 16-bit integers,
// seeking by frame, closing and tags. A single read never delivers more than one buffer fill
// (or one decoded block), so callers loop; 0 means there are no more frames.
class AudioFrameReader : public base::core::RefCountable {
public:
    AudioFrameReader(uint32_t channelCount, int32_t sampleRate, int64_t frameCount)
        : mChannelCount(channelCount), mSampleRate(sampleRate), mHasFrameCount(true), mFrameCount(frameCount) {}
    ~AudioFrameReader() override {}

    virtual int64_t getFrameCount() { return mFrameCount; }
    virtual bool isBeingRecorded() { return false; }
    // Channel c of frame i goes to channels[c][offset + i].
    virtual uint32_t readFrames(float* const* channels, uint32_t offset, uint32_t frames) = 0;
    virtual uint32_t readInterleavedFloatFrames(float* destination, uint32_t frames) = 0;
    virtual uint32_t readInterleaved16BitFrames(int16_t* destination, uint32_t frames, uint8_t bits) = 0;
    virtual bool supportsSeek() = 0;
    virtual void seekToFrame(uint64_t frame) = 0;
    virtual void close() = 0;
    virtual base::core::String getArtist() { return base::core::String(); }
    virtual base::core::String getAlbum() { return base::core::String(); }
    virtual int32_t getTrackNumber() { return 0; }

    // Loops over the single reads: the "required" forms raise EOSException when the frames run
    // out before `frames` were delivered, the others return how many were.
    void readRequiredInterleavedFloatFrames(float* destination, uint32_t frames);
    uint32_t readAsManyInterleavedFloatFramesAsPossible(float* destination, uint32_t frames);
    void readRequiredInterleaved16BitFrames(int16_t* destination, uint32_t frames, uint8_t bits);
    uint32_t readAsManyInterleaved16BitFramesAsPossible(int16_t* destination, uint32_t frames, uint8_t bits);

    uint32_t getChannelCount() const { return mChannelCount; }
    int32_t getSampleRate() const { return mSampleRate; }

protected:
    uint32_t mChannelCount;
    int32_t mSampleRate;
    bool mHasFrameCount;
    int64_t mFrameCount;
};

}  // namespace dsp
