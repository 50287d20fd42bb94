/*
 * Owns one heap array of channelCapacity x frameCapacity floats, zeroed at construction and laid
 * out frame by frame with a stride of the channels in use. A move hands the array over and leaves
 * the source empty. The copy and clear routines bound each access by the channels in use and by
 * the frame capacity.
 */
#include "engine/AudioBuffer.h"

#include <cstring>
#include <utility>

namespace engine {

AudioBuffer::AudioBuffer() : mNumChannels(0), mChannelCapacity(0), mSamples(nullptr), mFrameCapacity(0) {}

// A negative channelCapacity counts as 0 for the allocation, so (-2, 64) allocates 0 floats.
AudioBuffer::AudioBuffer(int32_t channelCapacity, uint32_t frameCapacity)
    : mNumChannels(channelCapacity), mChannelCapacity(channelCapacity),
      mSamples(new float[std::size_t(channelCapacity > 0 ? channelCapacity : 0) * frameCapacity]()),
      mFrameCapacity(frameCapacity) {}

AudioBuffer::~AudioBuffer() { delete[] mSamples; }

AudioBuffer::AudioBuffer(AudioBuffer&& other) noexcept
    : mNumChannels(other.mNumChannels), mChannelCapacity(other.mChannelCapacity),
      mSamples(std::exchange(other.mSamples, nullptr)), mFrameCapacity(other.mFrameCapacity) {
    // The moved-from buffer keeps no counts that describe the array it gave away.
    other.mNumChannels = other.mChannelCapacity = 0;
    other.mFrameCapacity = 0;
}

AudioBuffer& AudioBuffer::operator=(AudioBuffer&& other) noexcept {
    if (this != &other) {
        delete[] mSamples;
        mNumChannels = std::exchange(other.mNumChannels, 0);
        mChannelCapacity = std::exchange(other.mChannelCapacity, 0);
        mSamples = std::exchange(other.mSamples, nullptr);
        mFrameCapacity = std::exchange(other.mFrameCapacity, 0);
    }
    return *this;
}

void AudioBuffer::toInterleavedFloat32Data(float* dst, unsigned frames, unsigned channels, int const* channelIndices,
                                           bool accumulate) const {
    // Frames past mFrameCapacity, and sources that are not channels in use, produce silence. With
    // 2 channels in use, channelIndices {1, 5} copies channel 1 into column 0 and zeros into
    // column 1.
    unsigned const stride = unsigned(mNumChannels > 0 ? mNumChannels : 0);
    unsigned const available = frames < mFrameCapacity ? frames : mFrameCapacity;
    for (unsigned j = 0; j < channels; ++j) {
        int const source = channelIndices[j];
        bool const valid = source >= 0 && source < mNumChannels && source < mChannelCapacity;
        for (unsigned i = 0; i < frames; ++i) {
            float const sample = valid && i < available ? mSamples[std::size_t(i) * stride + unsigned(source)] : 0.0f;
            float& target = dst[std::size_t(i) * channels + j];
            target = accumulate ? target + sample : sample;
        }
    }
}

void AudioBuffer::clear(unsigned frames) {
    // Clears only the frames the array holds: clear(1024) on a 512-frame buffer clears 512 frames.
    unsigned const n = frames < mFrameCapacity ? frames : mFrameCapacity;
    if (mSamples && mNumChannels > 0)
        std::memset(mSamples, 0, sizeof(float) * std::size_t(n) * unsigned(mNumChannels));
}

}  // namespace engine
