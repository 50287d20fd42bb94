/*
 * Gives a block its channels x rows sample buffers, all carved at one fixed stride from a single
 * zeroed, aligned allocation. Each buffer begins 64 bytes into its stride, behind a zero margin.
 * copyRange and clearRange act on every buffer at the same offsets. setInterleaved fills row 0
 * from interleaved input and turns each non-finite sample into 0.
 */
#include "SampleData.h"

#include "AlignedMemory.h"

#include <emmintrin.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace engine {

namespace {

constexpr uint64_t MARGIN_BYTES = 64;

uint64_t strideBytes(uint64_t frames) {
    uint64_t const bytes = frames * sizeof(float);
    // The bytes are rounded up to 32, then both margins are added. For 257 frames: 1028 bytes
    // round to 1056, plus 128 gives 1184. The stride stays a multiple of 32, so every buffer start
    // is 32-byte aligned.
    return ((bytes + 31) & ~uint64_t(31)) + 2 * MARGIN_BYTES;
}

}  // namespace

SampleData::SampleData(uint64_t frames, uint32_t channels, uint32_t rows)
    : mFrames(frames), mChannels(channels), mRows(rows) {
    if (channels < 1 || channels > MAX_CHANNELS || rows < 1 || rows > MAX_ROWS)
        throw std::invalid_argument("SampleData: 1 or 2 channels and 1 to 12 rows");
    // A frame count whose storage size does not fit 64 bits would wrap to a small allocation.
    uint64_t total = 0;
    // The first test keeps the rounding and margins inside strideBytes from wrapping. The second
    // catches a product of stride and buffer count that overflows.
    if (frames > (UINT64_MAX - 31 - 2 * MARGIN_BYTES) / sizeof(float) ||
        __builtin_mul_overflow(strideBytes(frames), uint64_t(channels) * rows, &total))
        throw std::bad_alloc();
    uint64_t const stride = strideBytes(frames);
    mStorage = allocateAligned(total, 32);
    // Zeroing the whole allocation is what makes the margins and any unused tail read as 0.
    std::memset(mStorage, 0, total);
    auto* base = static_cast<unsigned char*>(mStorage);
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t channel = 0; channel < channels; ++channel) {
            // Buffers are laid out row by row, with the channels of one row side by side.
            uint64_t const k = uint64_t(row) * channels + channel;
            mBuffers[row][channel] = reinterpret_cast<float*>(base + k * stride + MARGIN_BYTES);
        }
}

SampleData::~SampleData() {
    freeAligned(mStorage);
}

void SampleData::copyRange(SampleData const& source, uint64_t sourceOffset, uint64_t targetOffset,
                           uint64_t count) {
    for (uint32_t row = 0; row < mRows; ++row)
        for (uint32_t channel = 0; channel < mChannels; ++channel)
            std::memcpy(getPointer(channel, row) + targetOffset,
                        source.getPointer(channel, row) + sourceOffset, count * sizeof(float));
}

void SampleData::clearRange(uint64_t offset, uint64_t count) {
    for (uint32_t row = 0; row < mRows; ++row)
        for (uint32_t channel = 0; channel < mChannels; ++channel)
            std::memset(getPointer(channel, row) + offset, 0, count * sizeof(float));
}

namespace {

// x - x is 0 for every finite x (denormals and -0 too) and NaN for infinities and NaN.
inline float finiteOrZero(float x) {
    return x - x == 0.0f ? x : 0.0f;
}

// The same rule four samples at a time, with the same comparison, and the scalar rule for the
// remainder.
void copyFiniteOrZero(float const* samples, float* out, uint64_t count) {
    // For count 257 the vector loop covers 256 samples and the scalar loop the last one.
    uint64_t const end = count - count % 4;
    __m128 const zero = _mm_setzero_ps();
    for (uint64_t i = 0; i < end; i += 4) {
        __m128 const x = _mm_loadu_ps(samples + i);
        // The compare gives an all-ones mask where x - x is 0. ANDing with x keeps finite samples
        // and yields +0 for the rest.
        _mm_store_ps(out + i, _mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(x, x), zero), x));
    }
    for (uint64_t i = end; i < count; ++i)
        out[i] = finiteOrZero(samples[i]);
}

}  // namespace

void SampleData::setInterleaved(float const* samples) {
    if (mChannels == 1) {  // the common case
        copyFiniteOrZero(samples, getPointer(0, 0), mFrames);
        return;
    }
    for (uint32_t channel = 0; channel < mChannels; ++channel) {
        float* out = getPointer(channel, 0);
        // Channel c of frame i sits at i * channels + c in the input.
        for (uint64_t i = 0; i < mFrames; ++i)
            out[i] = finiteOrZero(samples[i * mChannels + channel]);
    }
}

}  // namespace engine
