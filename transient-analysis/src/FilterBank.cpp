/*
 * Designs a bank of windowed-sinc band filters and runs them by overlap-save FFT convolution.
 * design checks its arguments and calls designBuffers, which builds each band's kernel, transforms
 * it zero-padded to the FFT size and allocates per-channel scratch; on any exception every buffer
 * is released, so process sees an empty bank and refuses it. Both process methods walk the output
 * in hops of n - taps + 1 frames. For each window they get its spectrum from transformWindow,
 * multiply it by the kernel spectra and keep only samples from taps - 1 on. design must come
 * before either.
 */
#include "FilterBank.h"

#include "SampleData.h"

#include <pffft.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

using engine::SampleData;

namespace {

// sin(pi v) / (pi v): v arrives in single precision, the quotient is formed in double and
// rounded back before any further product.
float sinc(float v) {
    // sin(0)/0 would be NaN; the limit at 0 is 1.
    if (v == 0.0f)
        return 1.0f;
    double const x = M_PI * double(v);
    return float(std::sin(x) / x);
}

// Copies window[k] = x[first + k] for k below length, where x is before, input and after laid
// end to end (input from index 0) and zero outside them. Reads only inside the three blocks.
void assembleWindow(float* window, int64_t first, int64_t length, float const* before,
                    int64_t beforeFrames, float const* input, int64_t inputFrames, float const* after,
                    int64_t afterFrames) {
    std::memset(window, 0, size_t(length) * sizeof(float));
    auto copySegment = [&](float const* segment, int64_t segmentStart, int64_t segmentFrames) {
        if (segment == nullptr)
            return;
        // Example: first -3, length 8, before of 5 frames starting at -5: from is -3 and to is 0,
        // so window[0..2] gets before[2..4].
        int64_t const from = std::max(first, segmentStart);
        int64_t const to = std::min(first + length, segmentStart + segmentFrames);
        if (from < to)
            std::memcpy(window + (from - first), segment + (from - segmentStart),
                        size_t(to - from) * sizeof(float));
    };
    // before ends at frame -1 and after starts at inputFrames, so the three segments never overlap
    // and the order of copies does not matter.
    copySegment(before, -beforeFrames, beforeFrames);
    copySegment(input, 0, inputFrames);
    copySegment(after, inputFrames, afterFrames);
}

// An AlignedFloatBuffer released when it goes out of scope, also on an exception.
struct ScopedFloatBuffer : AlignedFloatBuffer {
    explicit ScopedFloatBuffer(uint32_t count) { allocate(count); }
    ~ScopedFloatBuffer() { release(); }
    ScopedFloatBuffer(ScopedFloatBuffer const&) = delete;
    ScopedFloatBuffer& operator=(ScopedFloatBuffer const&) = delete;
};

}  // namespace

// The transform has 2^13 = 8192 points.
FilterBank::FilterBank() : mFft(LOG2_FFT_SIZE) {}

FilterBank::~FilterBank() {
    releaseBuffers();
}

void FilterBank::releaseBuffers() {
    for (auto& spectrum : mKernelSpectra)
        spectrum.release();
    // Clearing the vector as well makes an empty mKernelSpectra the mark of an undesigned bank,
    // which both process methods check.
    mKernelSpectra.clear();
    for (auto& spectrum : mWindowSpectra)
        spectrum.release();
    mWindowSpectra.clear();
    mProduct.release();
    mWindowBlock = nullptr;
}

void FilterBank::design(uint32_t bandCount, uint32_t channels, uint32_t taps, int32_t offset,
                        float const* edges, float rate) {
    int const n = mFft.getSize();
    // taps below n keeps the hop n - taps + 1 at 2 or more, and two bands need at least one edge.
    if (bandCount < 2 || taps < 1 || taps >= uint32_t(n))
        throw std::invalid_argument("FilterBank: needs at least two bands and fewer taps than the FFT size");
    // Releasing first keeps a second design from leaking the previous bank's buffers.
    releaseBuffers();
    try {
        designBuffers(bandCount, channels, taps, offset, edges, rate);
    } catch (...) {
        releaseBuffers();  // no half-designed bank for process to use
        throw;
    }
}

void FilterBank::designBuffers(uint32_t bandCount, uint32_t channels, uint32_t taps, int32_t offset,
                               float const* edges, float rate) {
    int const n = mFft.getSize();
    mBandCount = bandCount;
    mChannels = channels;
    mTaps = taps;
    mOffset = offset;

    // Edges as fractions of the sample rate, for example 1000 Hz at 48000 Hz gives 1/48.
    std::vector<float> a(bandCount - 1);
    for (uint32_t e = 0; e + 1 < bandCount; ++e)
        a[e] = edges[e] / rate;
    // taps 9 gives centre 4, so t runs from -4 to 4 and each kernel is symmetric about its middle
    // tap.
    float const centre = float(taps - 1) * 0.5f;

    ScopedFloatBuffer window(taps);
    for (uint32_t i = 0; i < taps; ++i)
        window.data[i] = float(hammingWindow(i, taps - 1));

    std::vector<std::unique_ptr<ScopedFloatBuffer>> kernels;
    for (uint32_t b = 0; b < bandCount; ++b)
        kernels.push_back(std::make_unique<ScopedFloatBuffer>(taps));
    // Band 0 is the lowest lowpass, each middle band the difference of two neighbouring lowpasses,
    // and the top band an impulse minus the highest lowpass. The sum telescopes, so the unwindowed
    // kernels add up to a unit impulse.
    for (uint32_t i = 0; i < taps; ++i) {
        float const t = float(i) - centre;
        kernels[0]->data[i] = sinc(t * a[0]) * a[0];
        for (uint32_t j = 1; j + 1 < bandCount; ++j)
            kernels[j]->data[i] = sinc(t * a[j]) * a[j] - sinc(t * a[j - 1]) * a[j - 1];
        float const c = a[bandCount - 2];
        kernels[bandCount - 1]->data[i] = sinc(t * c) * -c;
    }
    // For odd taps, taps / 2 is the centre tap; taps 9 gives 4.
    kernels[bandCount - 1]->data[taps / 2] += 1.0f;

    // Each kernel is zero-padded to n so that its spectrum has the full FFT size that overlap-save
    // multiplies against.
    ScopedFloatBuffer padded{uint32_t(n)};
    mKernelSpectra.reserve(bandCount);
    for (uint32_t b = 0; b < bandCount; ++b) {
        // Windowed in place. The rounding of taps up to four floats stays inside both buffers'
        // 32-byte granules.
        multiplyVectors(kernels[b]->data, window.data, kernels[b]->data, taps);
        padded.clear();
        std::memcpy(padded.data, kernels[b]->data, taps * sizeof(float));
        AlignedFloatBuffer spectrum;
        spectrum.allocate(uint32_t(mFft.getBufferSize()));
        spectrum.clear();
        // Stored in mKernelSpectra at once, so the catch in design frees it if a later step
        // throws.
        mKernelSpectra.push_back(spectrum);
        mFft.forward(padded.data, spectrum.data);
    }

    mWindowSpectra.reserve(channels);
    for (uint32_t channel = 0; channel < channels; ++channel) {
        AlignedFloatBuffer spectrum;
        spectrum.allocate(uint32_t(mFft.getBufferSize()));
        mWindowSpectra.push_back(spectrum);
    }
    mProduct.allocate(uint32_t(mFft.getBufferSize()));
    // One window per channel, into which transformWindow assembles windows that cross block edges.
    mWindowBlock = new SampleData(uint64_t(n), channels, 1);
}

void FilterBank::process(SampleData const& input, SampleData& output, SampleData const* before,
                         SampleData const* after) {
    if (mKernelSpectra.empty())
        throw std::logic_error("FilterBank: process before design");
    int64_t const n = mFft.getSize();
    int64_t const taps = mTaps;
    // Each n-sample window yields hop outputs free of wrap-around; n 8192 and taps 1025 give a hop
    // of 7168.
    int64_t const hop = n - taps + 1;
    int64_t const frames = int64_t(output.getFrames());
    uint32_t const channels = input.getChannels();
    float const scale = 1.0f / float(n);

    if (channels != mChannels || output.getChannels() != channels || output.getRows() > mBandCount)
        throw std::invalid_argument("FilterBank: blocks do not match the designed channels and bands");
    uint32_t const bands = output.getRows();

    for (int64_t start = 0; start < frames; start += hop) {
        // With mOffset 0 and taps 1025, the window for start 0 begins 1024 frames before input, so
        // it is read from before.
        int64_t const first = start + mOffset - taps + 1;
        int64_t const count = std::min(frames - start, hop);
        for (uint32_t channel = 0; channel < channels; ++channel) {
            float const* spectrum = transformWindow(first, channel, input, before, after);
            for (uint32_t b = 0; b < bands; ++b) {
                // scale is 1/n, which normalises the round trip through the forward and inverse
                // transforms.
                mFft.multiplySpectra(mKernelSpectra[b].data, spectrum, mProduct.data, scale);
                mFft.inverse(mProduct.data, mProduct.data);
                // The first taps - 1 samples of the circular result wrap around; from taps - 1 on,
                // they equal the linear convolution.
                std::memcpy(output.getPointer(channel, b) + start, mProduct.data + (taps - 1),
                            size_t(count) * sizeof(float));
            }
        }
    }
}

void FilterBank::processFourBandsEveryFourth(SampleData const& input, float* quads, uint64_t frames,
                                             SampleData const* before, SampleData const* after) {
    if (mKernelSpectra.empty())
        throw std::logic_error("FilterBank: process before design");
    // frames may not exceed the input, and the multiple-of-4 condition on taps - 1 puts the wanted
    // frames on every fourth window sample.
    if (mChannels != 1 || input.getChannels() != 1 || mBandCount < 4 || (mTaps - 1) % 4 != 0 ||
        frames > input.getFrames())
        throw std::invalid_argument("FilterBank: four bands at every fourth frame need one channel, four bands "
                                    "and taps - 1 a multiple of 4");
    int64_t const n = mFft.getSize();
    int64_t const taps = mTaps;
    int64_t const hop = n - taps + 1;
    float const scale = 1.0f / float(n);
    float const* const kernels[4] = {mKernelSpectra[0].data, mKernelSpectra[1].data, mKernelSpectra[2].data,
                                     mKernelSpectra[3].data};

    // Example: frames 10 and hop 7168 give one window with count 10, of which 12 floats are
    // copied, since quads holds frames rounded up to 4.
    for (int64_t start = 0; start < int64_t(frames); start += hop) {
        int64_t const count = std::min(int64_t(frames) - start, hop);
        float const* spectrum = transformWindow(start + mOffset - taps + 1, 0, input, before, after);
        mFft.inverseProductsEveryFourth(kernels, spectrum, mProduct.data, scale);
        // Window sample taps - 1 + i is frame start + i; both are multiples of 4 for the frames
        // wanted, and the quad of frame start + i sits at taps - 1 + i.
        std::memcpy(quads + start, mProduct.data + (taps - 1), size_t((count + 3) & ~int64_t(3)) * sizeof(float));
    }
}

float const* FilterBank::transformWindow(int64_t first, uint32_t channel, SampleData const& input,
                                         SampleData const* before, SampleData const* after) {
    int64_t const n = mFft.getSize();
    float const* in = input.getPointer(channel, 0);
    int64_t const inFrames = int64_t(input.getFrames());
    float const* window = nullptr;
    // A window wholly inside the block is transformed in place (pffft needs 16-byte
    // alignment, which the block's layout gives whenever first is a multiple of 4).
    if (first >= 0 && first + n <= inFrames && reinterpret_cast<uintptr_t>(in + first) % 16 == 0) {
        window = in + first;
    } else {
        // Otherwise the window is pieced together from the neighbours into this channel's row,
        // with zeros where no block covers it.
        float* assembled = mWindowBlock->getPointer(channel, 0);
        assembleWindow(assembled, first, n, before ? before->getPointer(channel, 0) : nullptr,
                       before ? int64_t(before->getFrames()) : 0, in, inFrames,
                       after ? after->getPointer(channel, 0) : nullptr, after ? int64_t(after->getFrames()) : 0);
        window = assembled;
    }
    // The channel's single scratch spectrum is overwritten by the next call for the same channel,
    // so callers use it before transforming again.
    float* spectrum = mWindowSpectra[channel].data;
    mFft.forward(window, spectrum);
    return spectrum;
}
