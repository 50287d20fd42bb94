#pragma once

#include <base/core/RefCountable.h>

#include <cstdint>

namespace engine {

// A block of float samples in channels x rows buffers of equal length, shared by reference.
// All buffers live in one zeroed, 32-byte aligned allocation; each has a zeroed margin of 64
// bytes before it and at least 64 bytes after it.
class SampleData : public base::core::RefCountable {
public:
    static constexpr uint32_t MAX_CHANNELS = 2;
    static constexpr uint32_t MAX_ROWS = 12;

    // Throws std::invalid_argument for channels outside 1..2 or rows outside 1..12 (the buffer
    // table holds no more), std::bad_alloc when the storage cannot be had.
    SampleData(uint64_t frames, uint32_t channels, uint32_t rows);
    ~SampleData() override;

    SampleData(SampleData const&) = delete;
    SampleData& operator=(SampleData const&) = delete;

    uint64_t getFrames() const { return mFrames; }
    uint32_t getChannels() const { return mChannels; }
    uint32_t getRows() const { return mRows; }

    float* getPointer(uint32_t channel, uint32_t row) { return mBuffers[row][channel]; }
    float const* getPointer(uint32_t channel, uint32_t row) const { return mBuffers[row][channel]; }

    // For every row and channel of this block: count samples of source's buffer from
    // sourceOffset to this block's buffer at targetOffset.
    void copyRange(SampleData const& source, uint64_t sourceOffset, uint64_t targetOffset, uint64_t count);
    void clearRange(uint64_t offset, uint64_t count);
    // Row 0 of channel c at frame i = samples[i * channels + c]. A sample that is not finite is
    // stored as 0: one NaN in the analysis' running sums would silence it for good.
    void setInterleaved(float const* samples);

private:
    uint64_t mFrames;
    uint32_t mChannels;
    uint32_t mRows;
    float* mBuffers[MAX_ROWS][MAX_CHANNELS] = {};
    void* mStorage = nullptr;
};

}  // namespace engine
