#pragma once

#include "AlignedMemory.h"
#include "RealFft.h"

#include <cstdint>
#include <vector>

namespace engine {
class SampleData;
}

// Splits a block into bands with linear-phase FIR filters (Hamming-windowed sinc), applied by
// FFT overlap-save convolution of size 8192. Every band lags the input by (taps - 1) / 2.
class FilterBank {
public:
    static constexpr int LOG2_FFT_SIZE = 13;

    FilterBank();
    ~FilterBank();

    FilterBank(FilterBank const&) = delete;
    FilterBank& operator=(FilterBank const&) = delete;

    // edges: bandCount - 1 rising band edges in Hz; rate: sample rate in Hz; bandCount >= 2.
    // Taps up to the FFT size minus one.
    void design(uint32_t bandCount, uint32_t channels, uint32_t taps, int32_t offset,
                float const* edges, float rate);

    // Filters input (one row) into output (bandCount rows, row b = band b). before and after
    // are the blocks next to input in time, or null; samples beyond all three count as zeros.
    void process(engine::SampleData const& input, engine::SampleData& output,
                 engine::SampleData const* before, engine::SampleData const* after) const;

    uint32_t getBandCount() const { return mBandCount; }
    uint32_t getTaps() const { return mTaps; }

private:
    void releaseKernels();

    uint32_t mBandCount = 0;
    uint32_t mTaps = 0;
    uint32_t mChannels = 0;
    int32_t mOffset = 0;
    RealFft mFft;
    std::vector<AlignedFloatBuffer> mKernelSpectra;
};
