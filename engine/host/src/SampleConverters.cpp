/*
 * Converts samples between the engine's floats and device formats: 16-, 24- and 32-bit integers,
 * signed or unsigned, in either byte order, and 32-bit floats. The IntegerFormat template holds
 * one integer format's byte layout, rounding and scale; the toIo and ioTo loops walk the samples
 * with it, and each exported function only picks the instantiation. Every position is counted in
 * samples, not bytes: the engine side uses ioChannel + i * ioStride, and the device side starts at
 * deviceOffset and moves deviceStep samples per item, each sample being the format's width in
 * bytes.
 */
#include "engine/SampleConverters.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// An integer device format of Bytes bytes; values are handled as signed, unsigned formats being
// the signed value offset by half the range.
template <int Bytes, bool Signed, bool BigEndian>
struct IntegerFormat {
    // Width in bits; SIGN_BIT is the format's top bit, e.g. 0x800000 for three bytes.
    static constexpr int BITS = Bytes * 8;
    static constexpr uint32_t SIGN_BIT = uint32_t(1) << (BITS - 1);
    // Spelled out for 32 bits because shifting a 32-bit value by 32 is undefined; for two bytes
    // the mask is 0xFFFF.
    static constexpr uint32_t MASK = BITS == 32 ? 0xFFFFFFFFu : (uint32_t(1) << BITS) - 1;
    // Extremes of the signed range, e.g. 32767 and -32768 for two bytes; held in 64 bits so the
    // 32-bit bounds and the clamping comparisons in fromFloat cannot overflow.
    static constexpr int64_t MAX = int64_t(SIGN_BIT) - 1;
    static constexpr int64_t MIN = -int64_t(SIGN_BIT);
    // Full scale: 1.0 maps to SIGN_BIT, 32768 for two bytes, which is one more than MAX. Reading
    // divides by the same number, so the largest positive value reads back as 32767/32768.
    static constexpr double SCALE = double(SIGN_BIT);

    // Assembles the bytes most significant first. For little-endian the bytes are taken from the
    // end, so Int16LE bytes ff 7f give 0x7fff, which is 32767.
    static int32_t read(uint8_t const* p) {
        uint32_t bits = 0;
        for (int b = 0; b < Bytes; ++b)
            bits |= uint32_t(p[BigEndian ? b : Bytes - 1 - b]) << (8 * (Bytes - 1 - b));
        // An unsigned format stores the signed value plus half the range; flipping the top bit
        // undoes that, so UInt16 0x8000 reads as 0 and 0x0000 reads as -32768.
        if (!Signed)
            bits ^= SIGN_BIT;
        // Sign extension: the top bit of the format becomes the top bit of 32.
        return int32_t(bits << (32 - BITS)) >> (32 - BITS);
    }

    // Keeps the low BITS bits of the two's-complement value, flips the top bit for unsigned
    // formats, and stores the most significant byte first for big-endian and last for
    // little-endian: -8388608 as Int24LE becomes 0x800000, written as bytes 00 00 80.
    static void write(uint8_t* p, int32_t value) {
        uint32_t bits = uint32_t(value) & MASK;
        if (!Signed)
            bits ^= SIGN_BIT;
        for (int b = 0; b < Bytes; ++b)
            p[BigEndian ? b : Bytes - 1 - b] = uint8_t(bits >> (8 * (Bytes - 1 - b)));
    }

    static int32_t fromFloat(float sample) {
        double const scaled = double(sample) * SCALE;
        // NaN is the only value unequal to itself; it is written as silence.
        if (!(scaled == scaled))
            return 0;
        // Rounds half away from zero, and the cast below truncates. For two bytes, 0.5 of a step
        // becomes 1.0 and is written as 1, while 0.49 of a step becomes 0.99 and is written as 0.
        double const rounded = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
        // Clamps before the integer casts so full scale and beyond cannot wrap: for two bytes, 1.0
        // gives 32768.5, which is at least 32768, so 32767 is written, and 2.0 is clamped the same
        // way.
        if (rounded >= double(MAX) + 1.0)
            return int32_t(MAX);
        // The negative bound is one step further out. At two bytes, -1.0 gives -32768.5 and
        // truncates to -32768, while -2.0 gives -65536.5 and is clamped to -32768.
        if (rounded <= double(MIN) - 1.0)
            return int32_t(MIN);
        return int32_t(int64_t(rounded));
    }
};

// Reads count samples from the device into the engine buffer. Each device sample starts
// (deviceOffset + i * deviceStep) * width bytes in, and its value is divided by SCALE, so results
// lie from -1.0 up to MAX / SCALE.
template <class Format>
void toIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
          unsigned deviceOffset, unsigned count) {
    auto const* bytes = static_cast<uint8_t const*>(device);
    for (unsigned i = 0; i < count; ++i) {
        std::size_t const at = (std::size_t(deviceOffset) + std::size_t(i) * deviceStep) * std::size_t(Format::BITS / 8);
        io[ioChannel + std::size_t(i) * ioStride] = float(double(Format::read(bytes + at)) / Format::SCALE);
    }
}

// The mirror of toIo: the same device addressing, with each engine sample rounded and clamped by
// fromFloat before it is written.
template <class Format>
void ioTo(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
          unsigned deviceOffset, unsigned count) {
    auto* bytes = static_cast<uint8_t*>(device);
    for (unsigned i = 0; i < count; ++i) {
        std::size_t const at = (std::size_t(deviceOffset) + std::size_t(i) * deviceStep) * std::size_t(Format::BITS / 8);
        Format::write(bytes + at, Format::fromFloat(io[ioChannel + std::size_t(i) * ioStride]));
    }
}

}  // namespace

// Two bytes, signed, low byte first: 0.25 is 8192, written as 00 20.
void convertInt16LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<2, true, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToInt16LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<2, true, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertInt16BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<2, true, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToInt16BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<2, true, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

// Unsigned two bytes: silence is the midpoint 0x8000, written low byte first as 00 80.
void convertUInt16LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<2, false, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToUInt16LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<2, false, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertUInt16BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<2, false, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToUInt16BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<2, false, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

// Three bytes, scale 2^23, largest positive value 8388607.
void convertInt24LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<3, true, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToInt24LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<3, true, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertInt24BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<3, true, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToInt24BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<3, true, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertUInt24LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<3, false, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToUInt24LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<3, false, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertUInt24BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<3, false, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToUInt24BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<3, false, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

// Four bytes, scale 2^31; the largest value read back rounds to 1.0 in single precision.
void convertInt32LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<4, true, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToInt32LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<4, true, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertInt32BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<4, true, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToInt32BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<4, true, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertUInt32LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<4, false, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToUInt32LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<4, false, false>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertUInt32BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    toIo<IntegerFormat<4, false, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

void convertIoToUInt32BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count) {
    ioTo<IntegerFormat<4, false, true>>(io, ioChannel, ioStride, device, deviceStep, deviceOffset, count);
}

// The engine's own format: copied sample by sample, NaN and values beyond +-1.0 included.
void convertFloat32LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                          unsigned deviceOffset, unsigned count) {
    auto const* bytes = static_cast<uint8_t const*>(device);
    // memcpy moves the four bytes without requiring the device pointer to be aligned for float.
    for (unsigned i = 0; i < count; ++i)
        std::memcpy(&io[ioChannel + std::size_t(i) * ioStride],
                    bytes + (std::size_t(deviceOffset) + std::size_t(i) * deviceStep) * sizeof(float), sizeof(float));
}

void convertIoToFloat32LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                          unsigned deviceOffset, unsigned count) {
    auto* bytes = static_cast<uint8_t*>(device);
    for (unsigned i = 0; i < count; ++i)
        std::memcpy(bytes + (std::size_t(deviceOffset) + std::size_t(i) * deviceStep) * sizeof(float),
                    &io[ioChannel + std::size_t(i) * ioStride], sizeof(float));
}

}  // namespace engine
