/*
 * Converts raw little-endian sample buffers (unsigned 8-bit, signed 16/24/32-bit, 32/64-bit float)
 * either into floats scaled by the integer type's full range or into 16-bit integers scaled by a
 * significant-bit count. Each conversion runs an SSE2 loop over whole vector blocks and then a
 * scalar loop for the remainder, or only the scalar loop when the path is Path::Scalar. The scalar
 * helpers mirror the vector instructions' shift saturation, truncation and 16-bit wrapping, so
 * both paths give the same values. Infinities and NaNs become zero, and for 32-bit floats AVX2 is
 * used when the CPU has it.
 */
#include "dsp/SampleConversions.h"

#include <immintrin.h>

#include <algorithm>

#include <cstring>

namespace dsp {
namespace conversions {
namespace {

// Loads avoid alignment and aliasing assumptions: the read buffer holds raw bytes at any offset.
inline uint16_t loadU16(uint8_t const* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t loadU32(uint8_t const* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

// Shifting left puts bit 23 into the sign bit, and the arithmetic right shift copies it back down.
// For example, 0x800000 becomes -8388608.
inline int32_t signExtend24(uint32_t raw) { return static_cast<int32_t>(raw << 8) >> 8; }

inline int32_t loadInt24(uint8_t const* p) {
    return signExtend24(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
}

constexpr uint32_t kFloatExponentMask = 0x7F800000u;

// An all-ones exponent marks infinity or NaN, and such values become positive zero.
inline float zeroIfNotFinite(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return (bits & kFloatExponentMask) == kFloatExponentMask ? 0.0f : f;
}

inline bool isFiniteDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

// Shifts `value` left by `left` bits (right, arithmetically, when negative) with the counts
// saturated the way the SSE shift instructions saturate them, so that the scalar and vector
// paths agree for every significant-bit count, including the unspecified ones.
inline int32_t shiftSaturated(int32_t value, int left) {
    // For example, value -5 with left -40 is shifted right by 31 and gives -1, while left 35 gives
    // 0.
    if (left >= 0)
        return left >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(value) << left);
    int right = -left;
    return value >> (right > 31 ? 31 : right);
}

// Keeps only the low 16 bits, the same result packLow16 gives in the vector loops.
inline int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The integer 2^(bits-1) as a power of two; counts outside 1 to 64 are brought into that range.
inline double int16Factor(uint8_t bits) {
    // For example, bits 0 gives 1, bits 16 gives 32768 and bits 100 gives 2^63.
    unsigned exponent = bits == 0 ? 0 : (bits > 64 ? 63 : bits - 1u);
    return static_cast<double>(uint64_t(1) << exponent);
}

inline int16_t clampTruncate(float v) {
    if (v < -32768.0f) v = -32768.0f;
    if (v > 32767.0f) v = 32767.0f;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

inline int16_t clampTruncate(double v) {
    if (v < -32768.0) v = -32768.0;
    if (v > 32767.0) v = 32767.0;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Rounds count down to whole blocks, so count 37 with block 16 gives 32. The scalar path gives 0,
// which sends every sample through the scalar loop.
inline uint32_t vectorEnd(uint32_t count, uint32_t block, Path path) {
    return path != Path::Scalar ? count - count % block : 0;
}

// An SSE shift count: left shifts of 32 or more and right shifts of 31 or more saturate.
inline __m128i shiftCount(int amount) { return _mm_cvtsi32_si128(amount); }

__m128i shiftLanes16(__m128i v, int left) {
    return left >= 0 ? _mm_sll_epi16(v, shiftCount(left)) : _mm_sra_epi16(v, shiftCount(-left));
}

__m128i shiftLanes32(__m128i v, int left) {
    return left >= 0 ? _mm_sll_epi32(v, shiftCount(left)) : _mm_sra_epi32(v, shiftCount(-left));
}

// Keeps the low 16 bits of each 32-bit lane and packs eight lanes into 16-bit values.
inline __m128i packLow16(__m128i a, __m128i b) {
    // Sign-extending the low half first keeps every lane within int16, so the pack's saturation
    // never applies and the result wraps as low16 does.
    a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    return _mm_packs_epi32(a, b);
}

// The and-not keeps finite lanes bit for bit and clears the rest to +0.0.
inline __m128 zeroNonFiniteLanes(__m128 v) {
    __m128i const exponent = _mm_set1_epi32(static_cast<int>(kFloatExponentMask));
    __m128i bits = _mm_castps_si128(v);
    __m128i notFinite = _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
    return _mm_castsi128_ps(_mm_andnot_si128(notFinite, bits));
}

// Reads exactly 12 bytes holding four samples. Lane 1 joins the top byte of w0 with the low two
// bytes of w1, lane 2 joins the top two bytes of w1 with the low byte of w2, and lane 3's
// arithmetic shift already sign-extends.
inline __m128i int24Block(uint8_t const* p) {
    uint32_t w0 = loadU32(p), w1 = loadU32(p + 4), w2 = loadU32(p + 8);
    return _mm_setr_epi32(signExtend24(w0),
                          signExtend24((w0 >> 24) | (w1 << 8)),
                          signExtend24((w1 >> 16) | (w2 << 16)),
                          static_cast<int32_t>(w2) >> 8);
}

}  // namespace

// Byte 0 maps to -1.0, 128 to 0 and 255 to 0.9921875.
void uint8ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path) {
    uint32_t const end = vectorEnd(count, 16, path);
    __m128i const zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
    __m128 const scale = _mm_set1_ps(1.0f / 128.0f);
    for (uint32_t i = 0; i < end; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + i));
        __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias);
        __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias);
        // Unpacking a vector with itself places each 16-bit value in the high half of a 32-bit
        // lane, and the arithmetic shift by 16 then sign-extends it.
        __m128i parts[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16), _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16),
                            _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16), _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16)};
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps(dst + i + 4 * k, _mm_mul_ps(_mm_cvtepi32_ps(parts[k]), scale));
    }
    for (uint32_t i = end; i < count; ++i)
        dst[i] = static_cast<float>(int(src[i]) - 128) * (1.0f / 128.0f);
}

// Sample -32768 maps to exactly -1.0.
void int16ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path) {
    uint32_t const end = vectorEnd(count, 8, path);
    __m128 const scale = _mm_set1_ps(1.0f / 32768.0f);
    for (uint32_t i = 0; i < end; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + 2 * i));
        __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
        _mm_storeu_ps(dst + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
    }
    for (uint32_t i = end; i < count; ++i)
        dst[i] = static_cast<float>(static_cast<int16_t>(loadU16(src + 2 * i))) * (1.0f / 32768.0f);
}

void int24ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path) {
    uint32_t const end = vectorEnd(count, 4, path);
    __m128 const scale = _mm_set1_ps(1.0f / 8388608.0f);
    for (uint32_t i = 0; i < end; i += 4)
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(int24Block(src + 3 * i)), scale));
    for (uint32_t i = end; i < count; ++i)
        dst[i] = static_cast<float>(loadInt24(src + 3 * i)) * (1.0f / 8388608.0f);
}

// Converting to float rounds to 24 significant bits, so 2147483647 becomes 2^31 and maps to 1.0.
void int32ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path) {
    uint32_t const end = vectorEnd(count, 4, path);
    __m128 const scale = _mm_set1_ps(1.0f / 2147483648.0f);
    for (uint32_t i = 0; i < end; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + 4 * i));
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
    }
    for (uint32_t i = end; i < count; ++i)
        dst[i] = static_cast<float>(static_cast<int32_t>(loadU32(src + 4 * i))) * (1.0f / 2147483648.0f);
}

namespace {

// Float data needs no arithmetic, only the non-finite values cleared, by bit operations alone,
// so the result is the same whatever the path. In place (the frame reader lets fills land in
// the caller's memory and cleans them there while they are in cache) nearly every block is
// clean and needs no store at all: a block of 64 samples is tested at once and rewritten only
// when it holds an infinity or a NaN. AVX2 is checked at run time (the build targets plain
// x86-64) and takes twice as many samples per instruction.
constexpr uint32_t kTestedBlock = 64;

inline void clearNonFinite4(uint8_t const* src, float* dst) {
    _mm_storeu_ps(dst, zeroNonFiniteLanes(_mm_loadu_ps(reinterpret_cast<float const*>(src))));
}

// Whether any of the 64 samples at p has an exponent of all ones.
inline bool anyNonFinite64(uint8_t const* p) {
    __m128i const exponent = _mm_set1_epi32(static_cast<int>(kFloatExponentMask));
    __m128i bad = _mm_setzero_si128();
    for (int k = 0; k < 16; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p + 16 * k));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(_mm_and_si128(v, exponent), exponent));
    }
    return _mm_movemask_epi8(bad) != 0;
}

__attribute__((target("avx2"))) inline __m256i exponentField8(uint8_t const* p) {
    __m256i const exponent = _mm256_set1_epi32(static_cast<int>(kFloatExponentMask));
    return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(p)), exponent);
}

// testz returns 1 when the AND is zero, so the negation reports whether any lane of the maximum
// has an all-ones exponent.
__attribute__((target("avx2"))) inline bool anyNonFinite64Avx2(uint8_t const* p) {
    // The exponent fields are non-negative as 32-bit integers, and all ones is their maximum.
    __m256i const top = _mm256_max_epi32(
        _mm256_max_epi32(_mm256_max_epi32(exponentField8(p), exponentField8(p + 32)),
                         _mm256_max_epi32(exponentField8(p + 64), exponentField8(p + 96))),
        _mm256_max_epi32(_mm256_max_epi32(exponentField8(p + 128), exponentField8(p + 160)),
                         _mm256_max_epi32(exponentField8(p + 192), exponentField8(p + 224))));
    __m256i const exponent = _mm256_set1_epi32(static_cast<int>(kFloatExponentMask));
    return !_mm256_testz_si256(_mm256_cmpeq_epi32(top, exponent), _mm256_set1_epi32(-1));
}

__attribute__((target("avx2"))) inline void clearNonFinite8Avx2(uint8_t const* src, float* dst) {
    __m256i const exponent = _mm256_set1_epi32(static_cast<int>(kFloatExponentMask));
    __m256i v = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(src));
    __m256i bad = _mm256_cmpeq_epi32(_mm256_and_si256(v, exponent), exponent);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_andnot_si256(bad, v));
}

// The whole blocks of 64; returns how many samples they hold.
__attribute__((target("avx2"))) uint32_t float32ToFloatAvx2(uint8_t const* src, float* dst, uint32_t count) {
    // For example, count 150 gives 128 here, and the caller handles the remaining 22.
    uint32_t const end = count - count % kTestedBlock;
    // Out of place, dst still has to receive every sample, so no block may be skipped.
    bool const inPlace = src == reinterpret_cast<uint8_t const*>(dst);
    for (uint32_t i = 0; i < end; i += kTestedBlock) {
        if (inPlace && !anyNonFinite64Avx2(src + 4 * i))
            continue;
        for (uint32_t k = 0; k < kTestedBlock; k += 8)
            clearNonFinite8Avx2(src + 4 * (i + k), dst + i + k);
    }
    return end;
}

uint32_t float32ToFloatSse2(uint8_t const* src, float* dst, uint32_t count) {
    uint32_t const end = count - count % kTestedBlock;
    bool const inPlace = src == reinterpret_cast<uint8_t const*>(dst);
    for (uint32_t i = 0; i < end; i += kTestedBlock) {
        if (inPlace && !anyNonFinite64(src + 4 * i))
            continue;
        for (uint32_t k = 0; k < kTestedBlock; k += 4)
            clearNonFinite4(src + 4 * (i + k), dst + i + k);
    }
    return end;
}

// Evaluated once, at static initialisation.
bool const kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

// Path::Vector uses AVX2 when available, and any other non-scalar path uses SSE2. For example,
// count 150 gives 128 samples in blocks, 20 in five 4-sample steps and 2 in the scalar loop.
void float32ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path) {
    uint32_t done = 0;
    if (path != Path::Scalar) {
        done = path == Path::Vector && kHasAvx2 ? float32ToFloatAvx2(src, dst, count)
                                                : float32ToFloatSse2(src, dst, count);
        for (; done + 4 <= count; done += 4)
            clearNonFinite4(src + 4 * done, dst + done);
    }
    for (uint32_t i = done; i < count; ++i) {
        float f;
        std::memcpy(&f, src + 4 * i, 4);
        dst[i] = zeroIfNotFinite(f);
    }
}

// In the vector loop the finiteness test runs on the narrowed floats, so doubles that narrowing
// turns into infinity are cleared too.
void float64ToFloat(uint8_t const* src, float* dst, uint32_t count, Path path) {
    uint32_t const end = vectorEnd(count, 4, path);
    for (uint32_t i = 0; i < end; i += 4) {
        // Each _mm_cvtpd_ps yields two floats in its low lanes, and _mm_movelh_ps joins the two
        // pairs into four.
        __m128 lo = _mm_cvtpd_ps(_mm_loadu_pd(reinterpret_cast<double const*>(src + 8 * i)));
        __m128 hi = _mm_cvtpd_ps(_mm_loadu_pd(reinterpret_cast<double const*>(src + 8 * i + 16)));
        _mm_storeu_ps(dst + i, zeroNonFiniteLanes(_mm_movelh_ps(lo, hi)));
    }
    for (uint32_t i = end; i < count; ++i) {
        double d;
        std::memcpy(&d, src + 8 * i, 8);
        dst[i] = zeroIfNotFinite(static_cast<float>(d));
    }
}

// The samples are shifted by bits minus 8, to the left when positive. For example, bits 16 turns
// byte 255 into 127 << 8 = 32512, and bits 4 shifts right by 4.
void uint8ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path) {
    int const left = int(bits) - 8;
    uint32_t const end = vectorEnd(count, 16, path);
    __m128i const zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
    for (uint32_t i = 0; i < end; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + i));
        __m128i lo = shiftLanes16(_mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias), left);
        __m128i hi = shiftLanes16(_mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias), left);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), hi);
    }
    for (uint32_t i = end; i < count; ++i)
        dst[i] = low16(shiftSaturated(int(src[i]) - 128, left));
}

// For example, bits 12 shifts right by 4, turning -32768 into -2048.
void int16ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path) {
    if (bits == 16) {
        if (count > 0)
            std::memcpy(dst, src, size_t(count) * 2);
        return;
    }
    int const left = int(bits) - 16;
    uint32_t const end = vectorEnd(count, 8, path);
    for (uint32_t i = 0; i < end; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), shiftLanes16(v, left));
    }
    for (uint32_t i = end; i < count; ++i)
        dst[i] = low16(shiftSaturated(static_cast<int16_t>(loadU16(src + 2 * i)), left));
}

void int24ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path) {
    int const left = int(bits) - 24;
    uint32_t const end = vectorEnd(count, 8, path);
    // Eight samples take 24 bytes, read as two 12-byte groups.
    for (uint32_t i = 0; i < end; i += 8) {
        __m128i a = shiftLanes32(int24Block(src + 3 * i), left);
        __m128i b = shiftLanes32(int24Block(src + 3 * i + 12), left);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), packLow16(a, b));
    }
    for (uint32_t i = end; i < count; ++i)
        dst[i] = low16(shiftSaturated(loadInt24(src + 3 * i), left));
}

// For example, bits 16 shifts right by 16, turning 0x7FFFFFFF into 32767.
void int32ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path) {
    int const left = int(bits) - 32;
    uint32_t const end = vectorEnd(count, 8, path);
    for (uint32_t i = 0; i < end; i += 8) {
        __m128i a = shiftLanes32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(src + 4 * i)), left);
        __m128i b = shiftLanes32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(src + 4 * i + 16)), left);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), packLow16(a, b));
    }
    for (uint32_t i = end; i < count; ++i)
        dst[i] = low16(shiftSaturated(static_cast<int32_t>(loadU32(src + 4 * i)), left));
}

// The scale is 2^(bits-1). For example, with bits 16, sample 0.5 becomes 16384 and 1.0 is clamped
// to 32767.
void float32ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path) {
    float const factor = static_cast<float>(int16Factor(bits));
    uint32_t const end = vectorEnd(count, 8, path);
    __m128 const vFactor = _mm_set1_ps(factor), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (uint32_t i = 0; i < end; i += 8) {
        __m128i halves[2];
        for (int k = 0; k < 2; ++k) {
            __m128 v = zeroNonFiniteLanes(_mm_loadu_ps(reinterpret_cast<float const*>(src + 4 * i + 16 * k)));
            // A finite sample times a power of two is never NaN, so min/max clamp exactly.
            v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, vFactor), lo), hi);
            // Clamping first keeps every lane within int16, so the later pack saturates nothing
            // and truncation matches clampTruncate.
            halves[k] = _mm_cvttps_epi32(v);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(halves[0], halves[1]));
    }
    for (uint32_t i = end; i < count; ++i) {
        float f;
        std::memcpy(&f, src + 4 * i, 4);
        dst[i] = clampTruncate(zeroIfNotFinite(f) * factor);
    }
}

void float64ToInt16(uint8_t const* src, int16_t* dst, uint32_t count, uint8_t bits, Path path) {
    double const factor = int16Factor(bits);
    uint32_t const end = vectorEnd(count, 4, path);
    __m128d const vFactor = _mm_set1_pd(factor), lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
    // The mask's low 32 bits are zero, so the low half of each 64-bit compare always matches.
    __m128i const exponent = _mm_set1_epi64x(0x7FF0000000000000ll);
    for (uint32_t i = 0; i < end; i += 4) {
        __m128i halves[2];
        for (int k = 0; k < 2; ++k) {
            __m128i bits64 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + 8 * i + 16 * k));
            // 64-bit lanes whose exponent is all ones: both 32-bit halves of the compare must match.
            __m128i eq = _mm_cmpeq_epi32(_mm_and_si128(bits64, exponent), exponent);
            // Copies each 64-bit lane's high compare result into both of its halves.
            __m128i notFinite = _mm_shuffle_epi32(eq, _MM_SHUFFLE(3, 3, 1, 1));
            __m128d v = _mm_castsi128_pd(_mm_andnot_si128(notFinite, bits64));
            v = _mm_min_pd(_mm_max_pd(_mm_mul_pd(v, vFactor), lo), hi);
            halves[k] = _mm_cvttpd_epi32(v);
        }
        // _mm_cvttpd_epi32 leaves two integers in the low 64 bits, so this joins the four results
        // into one vector.
        __m128i four = _mm_unpacklo_epi64(halves[0], halves[1]);
        // Stores only the low 8 bytes, the four 16-bit samples this iteration owns.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(four, four));
    }
    for (uint32_t i = end; i < count; ++i) {
        double d;
        std::memcpy(&d, src + 8 * i, 8);
        // Non-finite samples become 0 before scaling, as the vector loop's mask does.
        dst[i] = clampTruncate((isFiniteDouble(d) ? d : 0.0) * factor);
    }
}

}  // namespace conversions
}  // namespace dsp
