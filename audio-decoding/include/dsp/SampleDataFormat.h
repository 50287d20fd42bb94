/*
 * Names each stored sample format with its byte width and converts runs of such samples into
 * floats or 16-bit integers. A frame reader takes one of the six shared instances from the static
 * getters, keeps it for its whole life, and passes it runs of raw bytes from its fill buffer. Each
 * subclass supplies the interleaved conversions. toFloatChannels is virtual but has a base
 * implementation, so subclasses may leave it alone.
 */
#pragma once

#include <cstdint>

namespace dsp {

// How one uncompressed sample is stored, and the conversions of runs of stored samples (read
// as consecutive little-endian samples of `getBytesPerSample()` bytes) into what the frame
// readers deliver. One immutable instance per stored format, never destroyed.
class SampleDataFormat {
public:
    virtual ~SampleDataFormat() {}

    // Channel array c receives, at index offset + i, the converted sample i * channelCount + c.
    virtual void toFloatChannels(uint8_t const* data, float* const* channels, uint32_t offset, uint32_t frameCount,
                                 uint32_t channelCount) const;
    // sampleCount counts samples, not frames, so data must hold sampleCount × getBytesPerSample()
    // bytes. For example, 10 stereo int24 frames are 20 samples and 60 bytes.
    virtual void toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const = 0;
    // The result carries `bits` significant bits. Counts outside 8 to 16 give values that are
    // well-defined but unspecified.
    virtual void toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount,
                                    uint8_t bits) const = 0;

    // Subclass constructors pass string literals, so the stored pointer stays valid for the
    // process.
    char const* getName() const { return mName; }
    // This is per sample, not per frame. A reader's blockAlign may exceed channels × this width,
    // and then a run cannot be converted in one call.
    int32_t getBytesPerSample() const { return mBytesPerSample; }

    static SampleDataFormat const& getUInt8();
    static SampleDataFormat const& getInt16LE();
    static SampleDataFormat const& getInt24LE();
    static SampleDataFormat const& getInt32LE();
    static SampleDataFormat const& getFloat32LE();
    static SampleDataFormat const& getFloat64LE();

protected:
    // Protected, so only the subclasses below construct formats.
    SampleDataFormat(char const* name, int32_t bytesPerSample) : mName(name), mBytesPerSample(bytesPerSample) {}

private:
    char const* mName;
    int32_t mBytesPerSample;
};

class UInt8SampleDataFormat : public SampleDataFormat {
public:
    UInt8SampleDataFormat() : SampleDataFormat("uint8", 1) {}
    void toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const override;
    void toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount, uint8_t bits) const override;
};

class Int16LESampleDataFormat : public SampleDataFormat {
public:
    Int16LESampleDataFormat() : SampleDataFormat("int16LE", 2) {}
    void toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const override;
    void toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount, uint8_t bits) const override;
};

class Int24LESampleDataFormat : public SampleDataFormat {
public:
    Int24LESampleDataFormat() : SampleDataFormat("int24LE", 3) {}
    void toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const override;
    void toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount, uint8_t bits) const override;
};

class Int32LESampleDataFormat : public SampleDataFormat {
public:
    Int32LESampleDataFormat() : SampleDataFormat("int32LE", 4) {}
    void toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const override;
    void toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount, uint8_t bits) const override;
};

class Float32LESampleDataFormat : public SampleDataFormat {
public:
    // Same width as int32LE, so the byte width alone cannot tell the two formats apart.
    Float32LESampleDataFormat() : SampleDataFormat("float32LE", 4) {}
    void toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const override;
    void toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount, uint8_t bits) const override;
};

class Float64LESampleDataFormat : public SampleDataFormat {
public:
    // The widest format: a packed stereo frame takes 16 bytes.
    Float64LESampleDataFormat() : SampleDataFormat("float64LE", 8) {}
    void toFloatInterleaved(uint8_t const* data, float* destination, uint32_t sampleCount) const override;
    void toInt16Interleaved(uint8_t const* data, int16_t* destination, uint32_t sampleCount, uint8_t bits) const override;
};

}  // namespace dsp
