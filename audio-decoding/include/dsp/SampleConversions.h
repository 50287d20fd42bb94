#pragma once

#include <cstdint>

// Block conversions of stored little-endian samples. Each runs its vector (SSE2) path over
// whole blocks and the scalar path over the remainder; `Path::Scalar` forces the scalar path
// for every sample, which the tests use to show that both give the same bits. Where a
// conversion also has an AVX2 path, chosen at run time, `Path::Sse2` keeps to the SSE2 one.
namespace dsp {
namespace conversions {

enum class Path { Vector, Sse2, Scalar };

void uint8ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path = Path::Vector);
void int16ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path = Path::Vector);
void int24ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path = Path::Vector);
void int32ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path = Path::Vector);
void float32ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path = Path::Vector);
void float64ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path = Path::Vector);

// `bits` is the number of significant bits of the result; counts outside 8 to 16 give
// unspecified but well-defined values (shifts saturate instead of being undefined).
void uint8ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path = Path::Vector);
void int16ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path = Path::Vector);
void int24ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path = Path::Vector);
void int32ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path = Path::Vector);
void float32ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path = Path::Vector);
void float64ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path = Path::Vector);

}  // namespace conversions
}  // namespace dsp
