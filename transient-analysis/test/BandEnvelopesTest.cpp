/*
 * Checks the four-band envelope step in two ways. stepVector keeps the fast and slow envelopes in
 * SSE registers, and over long random level sequences it must give the same result and leave the
 * same envelope state as stepScalar on plain arrays, bit for bit. From zeroed envelopes it must
 * give a fixed value.
 */
#include "BandEnvelopes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Copies the float's bytes into an integer, so comparisons tell NaN patterns and -0 from +0 apart,
// which float == would not.
uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The vector step against the lane-by-lane reference, bit for bit, over levels that rise,
// fall, sit exactly on the floor or the envelope, NaN, and huge or infinite.
TEST(BandEnvelopes, VectorStepMatchesTheScalarReferenceBitForBit) {
    // The last floor is FLT_MIN, the smallest normal float; the generator is reseeded for each
    // floor, so every floor sees the same draws.
    for (float floor : {0.001f, 1e-5f, FLT_MIN}) {
        SCOPED_TRACE(floor);
        std::mt19937 random(17);
        std::uniform_real_distribution<float> level(-1.0f, 1.0f);
        alignas(16) float fastScalar[4] = {}, slowScalar[4] = {};
        __m128 fast = _mm_setzero_ps(), slow = _mm_setzero_ps();
        for (int step = 0; step < 200000; ++step) {
            float levels[4];
            for (int b = 0; b < 4; ++b) {
                // There are eight cases, so the default (loud for the first 200 steps of every
                // 5000, quiet otherwise) is taken three times in eight; case 2 feeds back the
                // band's current fast envelope.
                switch (random() % 8) {
                case 0: levels[b] = 0.0f; break;
                case 1: levels[b] = -floor; break;
                case 2: levels[b] = fastScalar[b]; break;
                case 3: levels[b] = step % 1000 == 0 ? NAN : level(random) * 1e-3f; break;
                case 4: levels[b] = step % 3000 == 0 ? -INFINITY : (step % 3001 == 0 ? FLT_MAX : level(random)); break;
                default: levels[b] = level(random) * (step % 5000 < 200 ? 1.0f : 0.01f); break;
                }
            }
            // Both calls update their own envelope state in place; comparing that state after
            // every step stops the test at the first step where the two diverge.
            float const expected = band_envelopes::stepScalar(levels, floor, fastScalar, slowScalar);
            float const actual = band_envelopes::stepVector(_mm_loadu_ps(levels), floor, fast, slow);
            ASSERT_EQ(bits(actual), bits(expected)) << "step " << step;
            alignas(16) float fastLanes[4], slowLanes[4];
            _mm_store_ps(fastLanes, fast);
            _mm_store_ps(slowLanes, slow);
            for (int b = 0; b < 4; ++b) {
                ASSERT_EQ(bits(fastLanes[b]), bits(fastScalar[b])) << "fast, band " << b << ", step " << step;
                ASSERT_EQ(bits(slowLanes[b]), bits(slowScalar[b])) << "slow, band " << b << ", step " << step;
            }
        }
    }
}

TEST(BandEnvelopes, FreshEnvelopesGiveRatioTwoPerBand) {
    __m128 fast = _mm_setzero_ps(), slow = _mm_setzero_ps();
    float const levels[4] = {0.5f, -0.25f, 0.0f, 1.0f};
    EXPECT_FLOAT_EQ(band_envelopes::stepVector(_mm_loadu_ps(levels), 0.001f, fast, slow), 16.0f);
}

}  // namespace
