#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

// One step of the fast and slow envelopes of the four analysed bands, and the product of the
// four fast/slow ratios that the onset function takes the logarithm of. The fast envelope
// rises with 0.004 and falls with 0.002 per step; the slow one moves with 0.002 either way.
// A band level below the noise floor counts as the floor, and one above LEVEL_CEILING (an
// infinity, where the filter's transform overflowed on huge samples) as the ceiling: an
// infinite envelope has a NaN ratio, which the analysis' running sums would keep for good.
// Below the ceiling, weighted sums of levels stay finite.
//
// The four bands are one four-lane vector; bandEnvelopeStepScalar is the same arithmetic
// lane by lane, the reference that the vector form must match bit for bit.
namespace band_envelopes {

constexpr float RISE = 0.004f;
constexpr float FALL = 0.002f;
constexpr float SLOW = 0.002f;
constexpr float SLOW_KEEP = 0.998f;
constexpr float LEVEL_CEILING = FLT_MAX / 4;

// levels: the four band samples, band b in lane b; fast and slow are updated in place.
inline float stepVector(__m128 levels, float floor, __m128& fast, __m128& slow) {
    __m128 const absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 const level = _mm_and_ps(levels, absMask);
    // max(level, floor) gives the floor for a NaN level, as std::max(floor, level) does.
    __m128 const u = _mm_min_ps(_mm_max_ps(level, _mm_set1_ps(floor)), _mm_set1_ps(LEVEL_CEILING));
    __m128 const rising = _mm_cmpgt_ps(u, fast);
    __m128 const c = _mm_or_ps(_mm_and_ps(rising, _mm_set1_ps(RISE)), _mm_andnot_ps(rising, _mm_set1_ps(FALL)));
    __m128 const keep = _mm_or_ps(_mm_and_ps(rising, _mm_set1_ps(1.0f - RISE)),
                                  _mm_andnot_ps(rising, _mm_set1_ps(1.0f - FALL)));
    fast = _mm_add_ps(_mm_mul_ps(c, u), _mm_mul_ps(keep, fast));
    slow = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(SLOW), u), _mm_mul_ps(_mm_set1_ps(SLOW_KEEP), slow));
    __m128 const ratio = _mm_div_ps(fast, slow);
    // (r0 * r1) and (r2 * r3) in lanes 0 and 2, then their product.
    __m128 const pairs = _mm_mul_ps(ratio, _mm_shuffle_ps(ratio, ratio, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_mul_ss(pairs, _mm_movehl_ps(pairs, pairs)));
}

inline float stepScalar(float const levels[4], float floor, float fast[4], float slow[4]) {
    float ratio[4];
    for (int b = 0; b < 4; ++b) {
        float const u = std::min(std::max(floor, std::fabs(levels[b])), LEVEL_CEILING);
        float const c = u > fast[b] ? RISE : FALL;
        fast[b] = c * u + (1.0f - c) * fast[b];
        slow[b] = SLOW * u + SLOW_KEEP * slow[b];
        ratio[b] = fast[b] / slow[b];
    }
    return (ratio[0] * ratio[1]) * (ratio[2] * ratio[3]);
}

}  // namespace band_envelopes
