/*
 * Gives the order of two byte ranges for compareUtf8 and compareUtf8IgnoreCase. Both find the
 * shared prefix with findFirstDifference, which compares 64 bytes per SSE2 step, then 16, then
 * single bytes. A differing byte decides by signed byte values; otherwise lengthOrder decides by
 * length. The case-ignoring order restarts the search just past each difference whose bytes fold
 * to the same value.
 */
#include "Utf8Order.h"

#include <emmintrin.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>

namespace base::platform {

namespace {

// The first index in [from, n) where the texts differ, or n. Compares 64 bytes per step.
size_t findFirstDifference(uint8_t const* a, uint8_t const* b, size_t from, size_t n) {
    size_t i = from;
    for (; i + 64 <= n; i += 64) {
        __m128i differs = _mm_setzero_si128();
        for (size_t k = 0; k < 64; k += 16) {
            __m128i const x = _mm_loadu_si128(reinterpret_cast<__m128i const*>(a + i + k));
            __m128i const y = _mm_loadu_si128(reinterpret_cast<__m128i const*>(b + i + k));
            differs = _mm_or_si128(differs, _mm_xor_si128(x, y));
        }
        // Breaks without locating the byte. The 16-byte loop below then rescans this block from i
        // and returns the exact index.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(differs, _mm_setzero_si128())) != 0xFFFF)
            break;
    }
    for (; i + 16 <= n; i += 16) {
        __m128i const x = _mm_loadu_si128(reinterpret_cast<__m128i const*>(a + i));
        __m128i const y = _mm_loadu_si128(reinterpret_cast<__m128i const*>(b + i));
        // cmpeq sets 0xFF for equal bytes, so the inverted mask has a bit for each differing byte,
        // and its lowest set bit is the first difference. For example, 0xFFF7 inverts to 0x0008,
        // which gives index i + 3.
        unsigned const differing = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
        if (differing)
            return i + static_cast<size_t>(__builtin_ctz(differing));
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return n;
}

int signedByte(uint8_t byte) { return static_cast<int8_t>(byte); }

int foldCase(uint8_t byte) { return tolower(toupper(signedByte(byte))); }

// lengthA - lengthB, kept within int: lengths from Java are not checked, and only the sign matters.
int lengthOrder(int32_t lengthA, int32_t lengthB) {
    // Widened to 64 bits first, because INT32_MIN minus a positive int32 would overflow in 32
    // bits. For example, -2147483648 - 5 clamps to INT_MIN.
    int64_t const difference = int64_t(lengthA) - int64_t(lengthB);
    return static_cast<int>(std::clamp<int64_t>(difference, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

int compareUtf8(uint8_t const* a, int32_t lengthA, uint8_t const* b, int32_t lengthB) {
    int32_t const shorter = std::min(lengthA, lengthB);
    // A zero or negative shorter length reads no bytes, so a null block of length 0 is never
    // dereferenced.
    if (shorter <= 0)
        return lengthOrder(lengthA, lengthB);
    size_t const n = static_cast<size_t>(shorter);
    size_t const i = findFirstDifference(a, b, 0, n);
    if (i < n)
        return signedByte(a[i]) - signedByte(b[i]);
    return lengthOrder(lengthA, lengthB);
}

int compareUtf8IgnoreCase(uint8_t const* a, int32_t lengthA, uint8_t const* b, int32_t lengthB) {
    int32_t const shorter = std::min(lengthA, lengthB);
    if (shorter <= 0)
        return lengthOrder(lengthA, lengthB);
    size_t const n = static_cast<size_t>(shorter);
    for (size_t i = findFirstDifference(a, b, 0, n); i < n; i = findFirstDifference(a, b, i + 1, n)) {
        int const foldedA = foldCase(a[i]);
        int const foldedB = foldCase(b[i]);
        if (foldedA != foldedB)
            return foldedA - foldedB;
    }
    return lengthOrder(lengthA, lengthB);
}

}  // namespace base::platform
