#include "KadriloOld.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

using engine::SampleData;

namespace {

constexpr uint32_t BAND_COUNT = 5;
constexpr uint32_t FILTER_TAPS = 257;
constexpr float BAND_EDGES_HZ[BAND_COUNT - 1] = {200.0f, 800.0f, 2000.0f, 5000.0f};

// The band filters read the FILTER_TAPS - 1 samples before each block from the one block before
// it: a shorter block leaves the oldest of them out (zeros stand in for them), and the band
// signals near every block edge come out wrong (clicks of strength 1.262 come out at 0.28-0.82
// in blocks of 64).
constexpr size_t MIN_BLOCK_SIZE = FILTER_TAPS - 1;
// The analysis steps every fourth frame from the start of each block: with a block length that
// is not a multiple of four, the grid slips at every block edge, and the times move by up to
// 20 frames and the strengths by up to 0.03 against long blocks.
constexpr size_t BLOCK_GRANULE = 4;

// Never below the smallest normal float: with a floor of 0 (or NaN) the slow envelope of a
// silent band stays 0 and the onset function turns into NaN, which the running sums keep.
// Never above a quarter of the largest float, so that the envelopes, weighted sums of levels
// at or above the floor, stay finite: an infinite floor (from about 770 dB on) would make
// their ratio NaN. Any floor that high holds every band at the floor all the same.
float linearNoiseFloor(float db) {
    float const linear = powf(10.0f, db * 0.05f);
    if (!(linear >= FLT_MIN))
        return FLT_MIN;
    return std::min(linear, FLT_MAX / 4);
}

}  // namespace

KadriloOld::KadriloOld(float inputSampleRate)
    : Vamp::Plugin(inputSampleRate), mSampleRate(inputSampleRate),
      mNoiseFloorLinear(linearNoiseFloor(mNoiseFloorDb)) {
    mLastOnsetTime = beforeTimeZero();
    mSmoother.init(200);
    mShortAverage.init(24);
    // The tap sits 100 steps back; the ring keeps enough history for the longest walk back
    // from the tap when a transient's start is searched (999 steps).
    mPeakDelay.init(100, 2048, 1);
    mRecentValues.init(16, 16, 1);
}

KadriloOld::~KadriloOld() = default;

std::string KadriloOld::getIdentifier() const {
    return "Kadrilo1";
}

std::string KadriloOld::getName() const {
    return "Kadrilo 1";
}

std::string KadriloOld::getDescription() const {
    return "Detect transients";
}

std::string KadriloOld::getMaker() const {
    return "Vexmar GmbH";
}

std::string KadriloOld::getCopyright() const {
    return "Copyright (c) Vexmar GmbH. All rights reserved.";
}

KadriloOld::ParameterList KadriloOld::getParameterDescriptors() const {
    ParameterDescriptor threshold;
    threshold.identifier = "RaiseThreshold";
    threshold.name = "Attack Threshold";
    threshold.description = "";
    threshold.unit = "%";
    threshold.minValue = 0.0f;
    threshold.maxValue = 100.0f;
    threshold.defaultValue = 12.0f;
    threshold.isQuantized = false;
    threshold.quantizeStep = 0.0f;

    ParameterDescriptor noiseFloor;
    noiseFloor.identifier = "NoiseFloor";
    noiseFloor.name = "Noise Floor";
    noiseFloor.description = "Level in decibels required for an onset to be considered as detected.";
    noiseFloor.unit = "dB";
    noiseFloor.minValue = -100.0f;
    noiseFloor.maxValue = -20.0f;
    noiseFloor.defaultValue = -60.0f;
    noiseFloor.isQuantized = false;
    noiseFloor.quantizeStep = 0.0f;

    return {threshold, noiseFloor};
}

float KadriloOld::getParameter(std::string identifier) const {
    if (identifier == "RaiseThreshold")
        return mRaiseThreshold;
    if (identifier == "NoiseFloor")
        return mNoiseFloorDb;
    return 0.0f;
}

// Values outside the declared ranges are used as they are.
void KadriloOld::setParameter(std::string identifier, float value) {
    if (identifier == "RaiseThreshold") {
        mRaiseThreshold = value;
    } else if (identifier == "NoiseFloor") {
        mNoiseFloorDb = value;
        mNoiseFloorLinear = linearNoiseFloor(value);
    }
}

KadriloOld::OutputList KadriloOld::getOutputDescriptors() const {
    OutputDescriptor transients;
    transients.identifier = "transients";
    transients.name = "Transients";
    transients.description = "The locations of transients and their drum classifier responses";
    transients.unit = "";
    transients.hasFixedBinCount = true;
    transients.binCount = 1;
    transients.hasKnownExtents = false;
    transients.minValue = 0.0f;
    transients.maxValue = 2.0f;
    transients.isQuantized = false;
    transients.quantizeStep = 0.0f;
    transients.sampleType = OutputDescriptor::VariableSampleRate;
    transients.sampleRate = mSampleRate;
    transients.hasDuration = false;
    return {transients};
}

// A rate that truncates to 0 (below 1, or NaN) would make frame2RealTime divide by zero, which
// ends the host; one beyond the unsigned range has no truncated value. Both are held at the
// nearest rate that has one.
unsigned int KadriloOld::integerRate() const {
    if (!(mSampleRate >= 1.0f))
        return 1;
    if (mSampleRate >= 4294967296.0f)
        return UINT_MAX;
    return static_cast<unsigned int>(mSampleRate);
}

// One frame before time zero: earlier than any transient that may be reported.
Vamp::RealTime KadriloOld::beforeTimeZero() const {
    return Vamp::RealTime::frame2RealTime(-1, integerRate());
}

void KadriloOld::clearAnalysisState() {
    mBlocksSeen = 0;
    mRingIndex = 0;
    std::fill(std::begin(mSlowEnvelope), std::end(mSlowEnvelope), 0.0f);
    std::fill(std::begin(mFastEnvelope), std::end(mFastEnvelope), 0.0f);
    mBaseline = 0.0f;
    mStepsSinceMinimum = 0;
}

// Only set-ups the analysis gives right results for are taken; by Vamp's rule a refused
// initialise sends the host back to the preferred sizes. The block ring holds consecutive,
// adjacent blocks, so the step must equal the block size (neither overlaps nor gaps: the
// filters would read the wrong neighbours), and 0 is no size at all.
bool KadriloOld::initialise(size_t channels, size_t stepSize, size_t blockSize) {
    clearAnalysisState();
    if (channels != 1)
        return false;
    if (stepSize != blockSize || blockSize < MIN_BLOCK_SIZE || blockSize % BLOCK_GRANULE != 0)
        return false;
    mAnalysisLength = std::min(stepSize, blockSize);
    mChannelCount = 1;
    mBlockSize = static_cast<uint32_t>(blockSize);
    try {
        for (RingSlot& slot : mBlockRing)
            slot.block = new SampleData(blockSize, 1, 1);
        mBandBlock = new SampleData((blockSize + 3) & ~size_t(3), 1, 1);
        mOnsetValues.assign((mAnalysisLength + 3) / 4, 0.0f);
        mFilterBank.design(BAND_COUNT, 1, FILTER_TAPS, 0, BAND_EDGES_HZ, mSampleRate);
    } catch (...) {
        // Blocks of two sizes, or a bank without kernels, must not be analysed: until a
        // successful initialise, process refuses.
        mAnalysisLength = 0;
        throw;
    }
    return true;
}

// lastOnsetTime and the rings keep their contents, for a stream that goes on; a new run that
// starts before lastOnsetTime makes process forget it.
void KadriloOld::reset() {
    clearAnalysisState();
}

KadriloOld::FeatureSet KadriloOld::process(float const* const* inputBuffers, Vamp::RealTime timestamp) {
    if (mAnalysisLength == 0) {
        std::fputs("ERROR: KadriloOld::process: KadriloOld has not been initialised\n", stderr);
        std::fflush(stderr);
        return {};
    }
    // A run from an earlier time (the same audio again, or a jump back) would have every
    // transient up to the last one reported held back by it.
    if (mBlocksSeen == 0 && timestamp < mLastOnsetTime)
        mLastOnsetTime = beforeTimeZero();
    uint32_t const s = mRingIndex;
    mBlockRing[s].timestamp = timestamp;
    RingSlot const* analysed = mBlocksSeen > 0 ? &mBlockRing[(s + 2) % RING_SLOTS] : nullptr;
    SampleData const* before = mBlocksSeen > 1 ? mBlockRing[(s + 1) % RING_SLOTS].block.get() : nullptr;
    mBlockRing[s].block->setInterleaved(inputBuffers[0]);

    FeatureSet features;
    if (analysed != nullptr)
        features = analyseBlock(analysed->timestamp, before, analysed->block.get(), mBlockRing[s].block.get());
    mBlocksSeen += 1;
    mRingIndex = mRingIndex < 2 ? mRingIndex + 1 : 0;
    return features;
}

KadriloOld::FeatureSet KadriloOld::getRemainingFeatures() {
    if (mBlocksSeen == 0)
        return {};
    RingSlot const& last = mBlockRing[(mRingIndex + 2) % RING_SLOTS];
    SampleData const* before =
        mBlocksSeen > 1 ? mBlockRing[(mRingIndex + 1) % RING_SLOTS].block.get() : nullptr;
    return analyseBlock(last.timestamp, before, last.block.get(), nullptr);
}
