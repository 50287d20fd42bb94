/*
 * Finds a position whose lead and two check bytes match and that the verifier accepts. scan picks
 * the exact or either-byte compare form once per request. scanBlocks then tests 64 positions per
 * SSE2 step: a pass on the lead bytes alone skips blocks with no lead, a second pass ANDs in both
 * check compares, and the surviving bits go to the verifier in ascending order. Positions after
 * the last whole block go to scanPlain, which applies the same tests one byte at a time.
 */
#include "SearchScan.h"

#include <emmintrin.h>

namespace base::platform {

namespace {

constexpr size_t BLOCK = 64;

bool matchesByte(uint8_t b, ScanByte byte) { return b == byte.first || b == byte.second; }

// A byte position of the term as vectors.
struct VectorByte {
    __m128i first;
    __m128i second;

    explicit VectorByte(ScanByte byte)
        : first(_mm_set1_epi8(static_cast<char>(byte.first))), second(_mm_set1_epi8(static_cast<char>(byte.second))) {}
};

// The bytes among the 16 at `at` that match; an exact position needs one compare.
template <bool either>
__m128i matches(uint8_t const* at, VectorByte const& byte) {
    __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(at));
    if (either)
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, byte.first), _mm_cmpeq_epi8(bytes, byte.second));
    return _mm_cmpeq_epi8(bytes, byte.first);
}

// Bit i for byte i of the four vectors.
uint64_t bitsOf(__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    auto const bits = [](__m128i v) { return uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(v))); };
    // Each movemask fills only the low 16 bits, so the shifts by 16, 32 and 48 put byte i of
    // vector k at bit 16k + i.
    return bits(v0) | bits(v1) << 16 | bits(v2) << 32 | bits(v3) << 48;
}

template <bool either>
bool scanBlocks(ScanRequest const& r) {
    VectorByte const lead(r.lead), check(r.check.byte), secondCheck(r.secondCheck.byte);
    auto const matchesAll = [&](uint8_t const* at, __m128i leads) {
        return _mm_and_si128(leads, _mm_and_si128(matches<either>(at + r.check.offset, check),
                                                  matches<either>(at + r.secondCheck.offset, secondCheck)));
    };
    size_t position = r.from;
    // Runs while a whole block fits below limit, so the lead loads never read at or past limit.
    // For example, from 3 and limit 140 give blocks at 3 and 67, and scanPlain finishes positions
    // 131 to 139.
    for (; position + BLOCK <= r.limit; position += BLOCK) {
        uint8_t const* const at = r.data + position;
        __m128i lead0 = matches<either>(at, lead);
        __m128i lead1 = matches<either>(at + 16, lead);
        __m128i lead2 = matches<either>(at + 32, lead);
        __m128i lead3 = matches<either>(at + 48, lead);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(lead0, lead1), _mm_or_si128(lead2, lead3))) == 0)
            continue;
        lead0 = matchesAll(at, lead0);
        lead1 = matchesAll(at + 16, lead1);
        lead2 = matchesAll(at + 32, lead2);
        lead3 = matchesAll(at + 48, lead3);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(lead0, lead1), _mm_or_si128(lead2, lead3))) == 0)
            continue;
        // candidates &= candidates - 1 clears the lowest set bit, so positions reach the verifier
        // in ascending order, the same order as in scanPlain, and the first acceptance ends the
        // scan.
        for (uint64_t candidates = bitsOf(lead0, lead1, lead2, lead3); candidates; candidates &= candidates - 1)
            if (r.verify(r.context, r.data, position + static_cast<size_t>(__builtin_ctzll(candidates))))
                return true;
    }
    ScanRequest rest = r;
    rest.from = position;
    return scanPlain(rest);
}

}  // namespace

bool scan(ScanRequest const& r) {
    auto const isEither = [](ScanByte byte) { return byte.first != byte.second; };
    // One non-exact byte among the three switches every compare to the two-compare form. For an
    // exact byte both halves are equal, so the result does not change.
    bool const either = isEither(r.lead) || isEither(r.check.byte) || isEither(r.secondCheck.byte);
    return either ? scanBlocks<true>(r) : scanBlocks<false>(r);
}

bool scanPlain(ScanRequest const& r) {
    for (size_t position = r.from; position < r.limit; ++position)
        if (matchesByte(r.data[position], r.lead) && matchesByte(r.data[position + r.check.offset], r.check.byte)
            && matchesByte(r.data[position + r.secondCheck.offset], r.secondCheck.byte)
            && r.verify(r.context, r.data, position))
            return true;
    return false;
}

}  // namespace base::platform
