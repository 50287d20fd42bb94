// The onset analysis of KadriloOld: every fourth sample the ratio of a fast to a slow envelope
// in bands 0-3 gives an onset function (the log of the product of the four ratios). Its short
// average, delayed by 100 steps, is the curve whose rises are measured; a long double-fed
// average marks the local minima and maxima that bound each rise.
//
// The steps of a block go through three stages: the envelopes, the logarithm, and the rings
// with the search for rises. No logf call sits in the loops that carry the envelope vectors and
// the ring positions and sums, so those stay in registers (a call would send them to memory and
// back at every step). The steps run in chunks: the logarithms of a chunk are one loop, and the
// envelopes of the next chunk run in the same loop as the rings of this one, so that the
// processor overlaps the two chains of dependent arithmetic.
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
constexpr uint64_t CHUNK_STEPS = 256;

}  // namespace

KadriloOld::FeatureSet KadriloOld::analyseBlock(Vamp::RealTime timestamp, SampleData const* before,
                                                SampleData const* block, SampleData const* after) {
    FeatureSet features;
    if (block == nullptr)
        return features;
    float* const quads = mBandBlock->getPointer(0, 0);
    mFilterBank.processFourBandsEveryFourth(*block, quads, mAnalysisLength, before, after);

    uint64_t const steps = (mAnalysisLength + SAMPLES_PER_STEP - 1) / SAMPLES_PER_STEP;
    float* const onset = mOnsetValues.data();

    __m128 fast = _mm_load_ps(mFastEnvelope);
    __m128 slow = _mm_load_ps(mSlowEnvelope);
    float const floor = mNoiseFloorLinear;
    auto envelopeStep = [&](uint64_t i) {
        onset[i] = band_envelopes::stepVector(_mm_load_ps(quads + SAMPLES_PER_STEP * i), floor, fast, slow);
    };
    auto logarithms = [&](uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i)
            onset[i] = logf(onset[i]);
    };

    RunningAverage::Cursor shortAverage = mShortAverage.cursor();
    RunningAverage::Cursor smoother = mSmoother.cursor();
    DelayLine::Cursor peakDelay = mPeakDelay.cursor();
    DelayLine::Cursor recentValues = mRecentValues.cursor();
    float baseline = mBaseline;
    int32_t stepsSinceMinimum = mStepsSinceMinimum;
    uint32_t const delay = peakDelay.delay;

    uint64_t const firstChunkEnd = std::min(CHUNK_STEPS, steps);
    for (uint64_t i = 0; i < firstChunkEnd; ++i)
        envelopeStep(i);
    logarithms(0, firstChunkEnd);
    for (uint64_t chunk = 0; chunk < steps; chunk += CHUNK_STEPS) {
        uint64_t const chunkEnd = std::min(chunk + CHUNK_STEPS, steps);
        uint64_t const ahead = std::min(chunkEnd + CHUNK_STEPS, steps) - chunkEnd;  // steps of the next chunk
        for (uint64_t i = chunk; i < chunkEnd; ++i) {
            if (i - chunk < ahead)
                envelopeStep(chunkEnd + (i - chunk));

            float const x = onset[i];
            float const s = shortAverage.step(x);
            float const k = peakDelay.push(s);  // s of 100 steps earlier
            float const m = smoother.step(smoother.step(x));
            float const q = recentValues.storedBack(recentValues.delay + 1);
            float const r = recentValues.storedBack(recentValues.delay + 2);
            recentValues.push(m);

            if (m > q && r > q) {
                baseline = k;
                stepsSinceMinimum = 0;
            }
            stepsSinceMinimum += 1;
            if (!(m < q && r < q))
                continue;

            float const diff = k - baseline;
            if (!(diff > mRaiseThreshold * 0.01f && diff / float(stepsSinceMinimum) > SLOPE_LIMIT))
                continue;

            // Walk back from the tap into older history (g = k first, h one step older) while
            // the curve was still rising steeply or stood above half the rise: the transient
            // began where that stops. The longest walk reaches 1100 steps back, inside the
            // ring's 2048.
            float const halfLevel = k - 0.5f * diff;
            int n = 0;
            for (uint32_t back = delay + 1; n < MAX_WALK_STEPS; ++back, ++n) {
                float const g = peakDelay.storedBack(back);
                float const h = peakDelay.storedBack(back + 1);
                if (!(h < g - WALK_TOLERANCE || g > halfLevel))
                    break;
            }

            unsigned int const rate = integerRate();
            Vamp::RealTime const t = timestamp + Vamp::RealTime::frame2RealTime(long(SAMPLES_PER_STEP * i), rate);
            Vamp::RealTime const onsetTime =
                t - Vamp::RealTime::frame2RealTime(long(SAMPLES_PER_STEP * delay + 64 + SAMPLES_PER_STEP * (n + 1)), rate);
            if (onsetTime > mLastOnsetTime) {
                Feature feature;
                feature.hasTimestamp = true;
                feature.timestamp = onsetTime;
                feature.hasDuration = false;
                feature.values.push_back(std::min(diff, MAX_STRENGTH));
                feature.label = "";
                features[0].push_back(feature);
                mLastOnsetTime = onsetTime;
            }
        }
        logarithms(chunkEnd, chunkEnd + ahead);
    }
    _mm_store_ps(mFastEnvelope, fast);
    _mm_store_ps(mSlowEnvelope, slow);

    mShortAverage.moveTo(shortAverage);
    mSmoother.moveTo(smoother);
    mPeakDelay.moveTo(peakDelay);
    mRecentValues.moveTo(recentValues);
    mBaseline = baseline;
    mStepsSinceMinimum = stepsSinceMinimum;
    return features;
}
