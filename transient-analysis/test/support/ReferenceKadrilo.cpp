/*
 * Stores each incoming block in a ring of three, with non-finite samples set to zero. It analyses
 * a block one call later, once its successor is in hand, so the filter bank sees the blocks before
 * and after it. getRemainingFeatures analyses the last block with no successor. analyseBlock
 * filters into four band rows. At every fourth frame it steps the envelopes, the averages and the
 * delay lines. It reports an onset at each peak of the smoothed curve that rose far and fast
 * enough since the last trough.
 */
#include "ReferenceKadrilo.h"

#include "BandEnvelopes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using engine::SampleData;

namespace kadrilo_test {

namespace {

float const EDGES[] = {200.0f, 800.0f, 2000.0f, 5000.0f};

}  // namespace

ReferenceKadrilo::ReferenceKadrilo(float sampleRate, size_t stepSize, size_t blockSize, float raiseThreshold,
                                   float noiseFloorDb)
    : mRate(static_cast<unsigned int>(sampleRate)), mBlockSize(blockSize), mAnalysisLength(std::min(stepSize, blockSize)),
      mRaiseThreshold(raiseThreshold) {
    // Turns decibels into amplitude: -60 dB gives 10^-3.
    float const linear = powf(10.0f, noiseFloorDb * 0.05f);
    // Keeps the floor within [FLT_MIN, FLT_MAX / 4]; an underflow to 0 or a NaN fails the
    // comparison and becomes FLT_MIN.
    mNoiseFloorLinear = linear >= FLT_MIN ? std::min(linear, FLT_MAX / 4) : FLT_MIN;
    // Starts one frame before 0, so an onset at frame 0 passes the strictly-later check.
    mLastOnsetTime = Vamp::RealTime::frame2RealTime(-1, mRate);
    mSmoother.init(200);
    mShortAverage.init(24);
    mPeakDelay.init(100, 2048, 1);
    mRecentValues.init(16, 16, 1);
    for (RingSlot& slot : mRing)
        slot.block = new SampleData(blockSize, 1, 1);
    mBands = new SampleData(blockSize, 1, 4);
    mFilterBank.design(5, 1, 257, 0, EDGES, sampleRate);
}

Vamp::Plugin::FeatureSet ReferenceKadrilo::process(float const* const* inputBuffers, Vamp::RealTime timestamp) {
    uint32_t const s = mRingIndex;
    mRing[s].timestamp = timestamp;
    // With s the slot being written, (s + 2) % 3 holds the previous block and (s + 1) % 3 the one
    // before it: for s = 0, slots 2 and 1.
    RingSlot const* analysed = mBlocksSeen > 0 ? &mRing[(s + 2) % 3] : nullptr;
    SampleData const* before = mBlocksSeen > 1 ? mRing[(s + 1) % 3].block.get() : nullptr;
    float* stored = mRing[s].block->getPointer(0, 0);
    for (size_t i = 0; i < mBlockSize; ++i) {
        float const x = inputBuffers[0][i];
        stored[i] = std::isfinite(x) ? x : 0.0f;
    }
    Vamp::Plugin::FeatureSet features;
    if (analysed != nullptr)
        features = analyseBlock(analysed->timestamp, before, analysed->block.get(), mRing[s].block.get());
    mBlocksSeen += 1;
    mRingIndex = (mRingIndex + 1) % 3;
    return features;
}

Vamp::Plugin::FeatureSet ReferenceKadrilo::getRemainingFeatures() {
    if (mBlocksSeen == 0)
        return {};
    // process has already advanced the index, so (mRingIndex + 2) % 3 is the last block stored.
    RingSlot const& last = mRing[(mRingIndex + 2) % 3];
    SampleData const* before = mBlocksSeen > 1 ? mRing[(mRingIndex + 1) % 3].block.get() : nullptr;
    return analyseBlock(last.timestamp, before, last.block.get(), nullptr);
}

Vamp::Plugin::FeatureSet ReferenceKadrilo::analyseBlock(Vamp::RealTime timestamp, SampleData const* before,
                                                        SampleData const* block, SampleData const* after) {
    Vamp::Plugin::FeatureSet features;
    mFilterBank.process(*block, *mBands, before, after);
    // Only the first min(step, block) frames are analysed, one in every four.
    for (size_t j = 0; j < mAnalysisLength; j += 4) {
        float const levels[4] = {mBands->getPointer(0, 0)[j], mBands->getPointer(0, 1)[j],
                                 mBands->getPointer(0, 2)[j], mBands->getPointer(0, 3)[j]};
        float const x = logf(band_envelopes::stepScalar(levels, mNoiseFloorLinear, mFast, mSlow));
        float const s = mShortAverage.step(x);
        float const k = mPeakDelay.push(s);
        float const m = mSmoother.step(mSmoother.step(x));
        float const q = mRecentValues.storedBack(17);
        float const r = mRecentValues.storedBack(18);
        mRecentValues.push(m);
        // When q lies below both the new m and r, read one step further back, it is a trough and
        // the baseline restarts there.
        if (m > q && r > q) {
            mBaseline = k;
            mStepsSinceMinimum = 0;
        }
        mStepsSinceMinimum += 1;
        if (!(m < q && r < q))
            continue;
        float const diff = k - mBaseline;
        // An onset needs a rise above raiseThreshold / 100 and an average rise per step since the
        // trough above 0.0002.
        if (!(diff > mRaiseThreshold * 0.01f && diff / float(mStepsSinceMinimum) > 0.0002f))
            continue;
        float const halfLevel = k - 0.5f * diff;
        int n = 0;
        // Walks back from 101 while the older value is lower by more than 0.0001 or still above
        // half the rise, for at most 999 steps.
        for (uint32_t back = 101; n < 999; ++back, ++n) {
            float const g = mPeakDelay.storedBack(back);
            float const h = mPeakDelay.storedBack(back + 1);
            if (!(h < g - 0.0001f || g > halfLevel))
                break;
        }
        // Backdates by 468 frames plus 4 per step walked: n = 10 puts the onset 508 frames before
        // frame j.
        Vamp::RealTime const onset = timestamp + Vamp::RealTime::frame2RealTime(long(j), mRate) -
                                     Vamp::RealTime::frame2RealTime(long(468 + 4 * n), mRate);
        if (onset > mLastOnsetTime) {
            Vamp::Plugin::Feature feature;
            feature.hasTimestamp = true;
            feature.timestamp = onset;
            feature.values.push_back(std::min(diff, 2.0f));
            features[0].push_back(feature);
            mLastOnsetTime = onset;
        }
    }
    return features;
}

}  // namespace kadrilo_test
