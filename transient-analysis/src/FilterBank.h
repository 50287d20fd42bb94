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

    // Bands 0-3 of a one-channel input at every fourth frame below `frames` (at most input's
    // frame count), with the bits process gives them, interleaved: quads[i + b] = band b at
    // frame i for i = 0, 4, 8, ...; quads holds `frames` rounded up to a multiple of 4. One
    // inverse transform per window serves the four bands. Needs a bank of one channel, at least
    // four bands and taps - 1 a multiple of 4 (so that those frames fall on every fourth sample
    // of each window).
    void processFourBandsEveryFourth(engine::SampleData const& input, float* quads, uint64_t frames,
                                     engine::SampleData const* before, engine::SampleData const* after);

    uint32_t getBandCount() const { return mBandCount; }
    uint32_t getTaps() const { return mTaps; }

private:
    void designBuffers(uint32_t bandCount, uint32_t channels, uint32_t taps, int32_t offset,
                       float const* edges, float rate);
    void releaseBuffers();
    // Forward-transforms the window from frame `first` of input's channel (assembled across the
    // neighbours where it crosses the block's edges) into that channel's window spectrum.
    float const* transformWindow(int64_t first, uint32_t channel, engine::SampleData const& input,
                                 engine::SampleData const* before, engine::SampleData const* after);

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
