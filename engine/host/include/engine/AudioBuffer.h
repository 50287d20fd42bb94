#pragma once

#include <cstdint>

namespace engine {

// The engine's side of one cycle: interleaved float samples, the stride being the channels in use.
// Owns its samples; move-only. The layout is shared with the back-end plug-ins.
class AudioBuffer {
public:
    AudioBuffer();
    AudioBuffer(int32_t channelCapacity, uint32_t frameCapacity);
    ~AudioBuffer();
    AudioBuffer(AudioBuffer&& other) noexcept;
    AudioBuffer& operator=(AudioBuffer&& other) noexcept;
    AudioBuffer(AudioBuffer const&) = delete;
    AudioBuffer& operator=(AudioBuffer const&) = delete;

    int32_t getNumChannels() const { return mNumChannels; }
    void setNumChannels(int32_t channels) { mNumChannels = channels; }
    int32_t getChannelCapacity() const { return mChannelCapacity; }
    uint32_t getFrameCapacity() const { return mFrameCapacity; }
    float* getSamples() { return mSamples; }
    float const* getSamples() const { return mSamples; }

    // Writes frames x channels interleaved floats to dst; destination channel j takes this
    // buffer's channel channelIndices[j], or silence when that index is not a channel in use.
    // accumulate adds to what dst holds instead of replacing it.
    void toInterleavedFloat32Data(float* dst, unsigned frames, unsigned channels, int const* channelIndices,
                                  bool accumulate) const;

    // Sets every sample of the first frames frames of all channels in use to 0.
    void clear(unsigned frames);

private:
    int32_t mNumChannels;
    int32_t mChannelCapacity;
    float* mSamples;
    uint32_t mFrameCapacity;
};

}  // namespace engine
