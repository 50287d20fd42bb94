#pragma once

#include "AlignedMemory.h"
#include "RealFft.h"
#include "SampleData.h"

#include <base/core/SmartPtr.h>

#include <cstdint>
#include <vector>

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

    // Filters input (one row) into output: row b = band b, for as many bands as output has
    // rows (at most bandCount; a caller that reads only the lower bands computes only those).
    // before and after are the blocks next to input in time, or null; samples beyond all three
    // count as zeros.
    void process(engine::SampleData const& input, engine::SampleData& output,
                 engine::SampleData const* before, engine::SampleData const* after);

    uint32_t getBandCount() const { return mBandCount; }
    uint32_t getTaps() const { return mTaps; }

private:
    void designBuffers(uint32_t bandCount, uint32_t channels, uint32_t taps, int32_t offset,
                       float const* edges, float rate);
    void releaseBuffers();

    uint32_t mBandCount = 0;
    uint32_t mTaps = 0;
    uint32_t mChannels = 0;
    int32_t mOffset = 0;
    RealFft mFft;
    std::vector<AlignedFloatBuffer> mKernelSpectra;
    // Scratch of process, made by design: the window spectrum of each channel, the product of
    // one band, and the window assembled across block edges. Allocating them per call would
    // hand fresh pages to every block.
    std::vector<AlignedFloatBuffer> mWindowSpectra;
    AlignedFloatBuffer mProduct;
    base::core::SmartPtr<engine::SampleData> mWindowBlock;
};
