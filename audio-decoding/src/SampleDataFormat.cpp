/*
 * Turns interleaved little-endian sample bytes in several integer and float encodings into floats
 * or 16-bit integers. Each format subclass hands its bytes to the matching routine in the
 * conversions namespace. The base class builds per-channel output on top of a subclass's
 * interleaved float conversion. One instance of each format is created on first request and shared
 * by every caller.
 */
#include "dsp/SampleDataFormat.h"

#include "dsp/SampleConversions.h"

#include <algorithm>

namespace dsp {

// Splits each run of frames into interleaved floats in the stack block, then scatters each
// channel's samples to channels[c] starting at offset + done. For example, with 2 channels and
// 1300 frames, the passes take 512, 512 and 276 frames.
void SampleDataFormat::toFloatChannels(uint8_t const* data, float* const* channels, uint32_t offset,
                                       uint32_t frameCount, uint32_t channelCount) const {
    // Returning here also keeps the division by channelCount below from ever seeing zero.
    if (channelCount == 0)
        return;
    // Converted through a stack block so that the vector conversions do the arithmetic and
    // nothing is allocated; the block holds whole frames only.
    constexpr uint32_t kBlockSamples = 1024;
    float block[kBlockSamples];
    // 2 channels give 512 frames per block and 6 give 170. Above 1024 channels the quotient is 0,
    // so the floor of 1 makes every pass take one frame.
    uint32_t const framesPerBlock = std::max<uint32_t>(1, kBlockSamples / channelCount);
    // Frames are taken as packed, each starting bytesPerFrame after the previous one with no
    // padding between them.
    uint32_t const bytesPerFrame = uint32_t(getBytesPerSample()) * channelCount;
    for (uint32_t done = 0; done < frameCount;) {
        uint32_t frames = std::min(framesPerBlock, frameCount - done);
        // Only true when channelCount exceeds 1024, since framesPerBlock is then 1 and a single
        // frame already overflows the block.
        if (uint64_t(frames) * channelCount > kBlockSamples) {  // a frame wider than the block
            // With 3000 channels, the frame is converted in pieces of 1024, 1024 and 952 samples.
            for (uint32_t c = 0; c < channelCount; c += kBlockSamples) {
                uint32_t n = std::min(kBlockSamples, channelCount - c);
                // The offsets are widened to 64 bits so that a large frame index times the frame
                // size cannot wrap a 32-bit value.
                toFloatInterleaved(data + uint64_t(done) * bytesPerFrame + uint64_t(c) * getBytesPerSample(), block, n);
                for (uint32_t k = 0; k < n; ++k)
                    channels[c + k][offset + done] = block[k];
            }
            // The wide path always finishes exactly one frame per pass.
            ++done;
            continue;
        }
        toFloatInterleaved(data + uint64_t(done) * bytesPerFrame, block, frames * channelCount);
        for (uint32_t c = 0; c < channelCount; ++c) {
            float* out = channels[c] + offset + done;
            // Sample c of frame i sits at i * channelCount + c in the block.
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = block[i * channelCount + c];
        }
        done += frames;
    }
}

// Every subclass forwards its byte count and destination to a conversion routine unchanged. The
// 16-bit variants also pass bits through as given.
void UInt8SampleDataFormat::toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const {
    conversions::uint8ToFloat(data, destination, sampleCount);
}
void UInt8SampleDataFormat::toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount,
                                               uint8_t bits) const {
    conversions::uint8ToInt16(data, destination, sampleCount, bits);
}

void Int16LESampleDataFormat::toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const {
    conversions::int16ToFloat(data, destination, sampleCount);
}
void Int16LESampleDataFormat::toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount,
                                                 uint8_t bits) const {
    conversions::int16ToInt16(data, destination, sampleCount, bits);
}

void Int24LESampleDataFormat::toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const {
    conversions::int24ToFloat(data, destination, sampleCount);
}
void Int24LESampleDataFormat::toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount,
                                                 uint8_t bits) const {
    conversions::int24ToInt16(data, destination, sampleCount, bits);
}

void Int32LESampleDataFormat::toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const {
    conversions::int32ToFloat(data, destination, sampleCount);
}
void Int32LESampleDataFormat::toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount,
                                                 uint8_t bits) const {
    conversions::int32ToInt16(data, destination, sampleCount, bits);
}

void Float32LESampleDataFormat::toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const {
    conversions::float32ToFloat(data, destination, sampleCount);
}
void Float32LESampleDataFormat::toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount,
                                                   uint8_t bits) const {
    conversions::float32ToInt16(data, destination, sampleCount, bits);
}

void Float64LESampleDataFormat::toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const {
    conversions::float64ToFloat(data, destination, sampleCount);
}
void Float64LESampleDataFormat::toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount,
                                                   uint8_t bits) const {
    conversions::float64ToInt16(data, destination, sampleCount, bits);
}

// Never destroyed: readers on other threads may still convert while the process exits.
SampleDataFormat const& SampleDataFormat::getUInt8() { static auto* f = new UInt8SampleDataFormat; return *f; }
// A function-local static is initialised once even if threads race on the first call, so each
// getter always yields the same object. The reader relies on that when it compares a format's
// address with getFloat32LE().
SampleDataFormat const& SampleDataFormat::getInt16LE() { static auto* f = new Int16LESampleDataFormat; return *f; }
SampleDataFormat const& SampleDataFormat::getInt24LE() { static auto* f = new Int24LESampleDataFormat; return *f; }
SampleDataFormat const& SampleDataFormat::getInt32LE() { static auto* f = new Int32LESampleDataFormat; return *f; }
SampleDataFormat const& SampleDataFormat::getFloat32LE() { static auto* f = new Float32LESampleDataFormat; return *f; }
SampleDataFormat const& SampleDataFormat::getFloat64LE() { static auto* f = new Float64LESampleDataFormat; return *f; }

}  // namespace dsp
