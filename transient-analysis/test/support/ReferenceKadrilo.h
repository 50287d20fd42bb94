#pragma once

#include "DelayLine.h"
#include "FilterBank.h"
#include "SampleData.h"

#include <base/core/SmartPtr.h>

#include <vamp-sdk/Plugin.h>

#include <cstdint>

namespace kadrilo_test {

// The transient analysis written the plain way, as the reference the plug-in's fast path must
// match bit for bit: the input copied sample by sample, all band rows filtered with one
// product and one inverse transform per band and window, the envelopes lane by lane, and the
// logarithm and the rings in one loop over the members. Same block ring, one-block lag and
// parameters as the plug-in; one channel.
class ReferenceKadrilo {
public:
    ReferenceKadrilo(float sampleRate, size_t stepSize, size_t blockSize, float raiseThreshold, float noiseFloorDb);

    Vamp::Plugin::FeatureSet process(float const* const* inputBuffers, Vamp::RealTime timestamp);
    Vamp::Plugin::FeatureSet getRemainingFeatures();

private:
    struct RingSlot {
        base::core::SmartPtr<engine::SampleData> block;
        Vamp::RealTime timestamp;
    };

    Vamp::Plugin::FeatureSet analyseBlock(Vamp::RealTime timestamp, engine::SampleData const* before,
                                          engine::SampleData const* block, engine::SampleData const* after);

    unsigned int mRate;
    size_t mBlockSize;
    size_t mAnalysisLength;
    float mRaiseThreshold;
    float mNoiseFloorLinear;
    FilterBank mFilterBank;
    RingSlot mRing[3];
    uint32_t mBlocksSeen = 0;
    uint32_t mRingIndex = 0;
    base::core::SmartPtr<engine::SampleData> mBands;
    Vamp::RealTime mLastOnsetTime;

    float mFast[4] = {};
    float mSlow[4] = {};
    float mBaseline = 0.0f;
    int32_t mStepsSinceMinimum = 0;
    RunningAverage mSmoother;
    RunningAverage mShortAverage;
    DelayLine mPeakDelay;
    DelayLine mRecentValues;
};

}  // namespace kadrilo_test
