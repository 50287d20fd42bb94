// The onset analysis of KadriloOld: every fourth sample the ratio of a fast to a slow envelope
// in bands 0-3 gives an onset function (the log of the product of the four ratios). Its short
// average, delayed by 100 steps, is the curve whose rises are measured; a long double-fed
// average marks the local minima and maxima that bound each rise.
#include "KadriloOld.h"

#include "BandEnvelopes.h"

#include <algorithm>
#include <cmath>

using engine::SampleData;

namespace {

constexpr uint32_t SAMPLES_PER_STEP = 4;
constexpr int MAX_WALK_STEPS = 999;
constexpr float WALK_TOLERANCE = 0.0001f;
constexpr float SLOPE_LIMIT = 0.0002f;
constexpr float MAX_STRENGTH = 2.0f;

}  // namespace

KadriloOld::FeatureSet KadriloOld::analyseBlock(Vamp::RealTime timestamp, SampleData const* before,
                                                SampleData const* block, SampleData const* after) {
    FeatureSet features;
    if (block == nullptr)
        return features;
    mFilterBank.process(*block, *mBandBlock, before, after);

    float const* bands[ANALYSED_BANDS];
    for (uint32_t b = 0; b < ANALYSED_BANDS; ++b)
        bands[b] = mBandBlock->getPointer(0, b);

    __m128 fast = _mm_load_ps(mFastEnvelope);
    __m128 slow = _mm_load_ps(mSlowEnvelope);
    float const floor = mNoiseFloorLinear;
    uint32_t const delay = mPeakDelay.getDelay();

    for (uint64_t j = 0; j < mAnalysisLength; j += SAMPLES_PER_STEP) {
        float const levels[ANALYSED_BANDS] = {bands[0][j], bands[1][j], bands[2][j], bands[3][j]};
        float const x = logf(band_envelopes::stepVector(levels, floor, fast, slow));

        float const s = mShortAverage.step(x);
        float const k = mPeakDelay.push(s);  // s of 100 steps earlier
        float const m = mSmoother.step(mSmoother.step(x));
        float const q = mRecentValues.storedBack(mRecentValues.getDelay() + 1);
        float const r = mRecentValues.storedBack(mRecentValues.getDelay() + 2);
        mRecentValues.push(m);

        if (m > q && r > q) {
            mBaseline = k;
            mStepsSinceMinimum = 0;
        }
        mStepsSinceMinimum += 1;
        if (!(m < q && r < q))
            continue;

        float const diff = k - mBaseline;
        if (!(diff > mRaiseThreshold * 0.01f && diff / float(mStepsSinceMinimum) > SLOPE_LIMIT))
            continue;

        // Walk back from the tap into older history (g = k first, h one step older) while the
        // curve was still rising steeply or stood above half the rise: the transient began where
        // that stops. The longest walk reaches 1100 steps back, inside the ring's 2048.
        float const halfLevel = k - 0.5f * diff;
        int n = 0;
        for (uint32_t back = delay + 1; n < MAX_WALK_STEPS; ++back, ++n) {
            float const g = mPeakDelay.storedBack(back);
            float const h = mPeakDelay.storedBack(back + 1);
            if (!(h < g - WALK_TOLERANCE || g > halfLevel))
                break;
        }

        unsigned int const rate = integerRate();
        Vamp::RealTime const t = timestamp + Vamp::RealTime::frame2RealTime(long(j), rate);
        Vamp::RealTime const onset =
            t - Vamp::RealTime::frame2RealTime(long(SAMPLES_PER_STEP * delay + 64 + SAMPLES_PER_STEP * (n + 1)), rate);
        if (onset > mLastOnsetTime) {
            Feature feature;
            feature.hasTimestamp = true;
            feature.timestamp = onset;
            feature.hasDuration = false;
            feature.values.push_back(std::min(diff, MAX_STRENGTH));
            feature.label = "";
            features[0].push_back(feature);
            mLastOnsetTime = onset;
        }
    }

    _mm_store_ps(mFastEnvelope, fast);
    _mm_store_ps(mSlowEnvelope, slow);
    return features;
}
