#pragma once

#include "DelayLine.h"
#include "FilterBank.h"
#include "SampleData.h"

#include <base/core/SmartPtr.h>

#include <vamp-sdk/Plugin.h>

#include <cstdint>
#include <vector>

// The transient detection plug-in: splits mono audio into bands, builds an onset function from
// fast and slow band envelopes and reports each transient's time with a strength value.
// Each block is analysed when the next one has arrived, because the band filters reach past
// the block's edges; its transients therefore come one process call late.
class KadriloOld : public Vamp::Plugin {
public:
    explicit KadriloOld(float inputSampleRate);
    ~KadriloOld() override;

    unsigned int getVampApiVersion() const override { return 2; }
    std::string getIdentifier() const override;
    std::string getName() const override;
    std::string getDescription() const override;
    std::string getMaker() const override;
    std::string getCopyright() const override;
    int getPluginVersion() const override { return 2; }

    ParameterList getParameterDescriptors() const override;
    float getParameter(std::string identifier) const override;
    void setParameter(std::string identifier, float value) override;

    ProgramList getPrograms() const override { return {}; }
    std::string getCurrentProgram() const override { return ""; }
    void selectProgram(std::string) override {}

    bool initialise(size_t channels, size_t stepSize, size_t blockSize) override;
    void reset() override;

    InputDomain getInputDomain() const override { return TimeDomain; }
    size_t getPreferredBlockSize() const override { return 65536; }
    size_t getPreferredStepSize() const override { return 0; }
    size_t getMinChannelCount() const override { return 1; }
    size_t getMaxChannelCount() const override { return 1; }

    OutputList getOutputDescriptors() const override;

    FeatureSet process(float const* const* inputBuffers, Vamp::RealTime timestamp) override;
    FeatureSet getRemainingFeatures() override;

private:
    static constexpr int RING_SLOTS = 3;

    struct RingSlot {
        base::core::SmartPtr<engine::SampleData> block;
        Vamp::RealTime timestamp;
    };

    void clearAnalysisState();
    unsigned int integerRate() const;
    Vamp::RealTime beforeTimeZero() const;
    // Onset analysis of one block (may be null: then nothing); before and after may be null.
    FeatureSet analyseBlock(Vamp::RealTime timestamp, engine::SampleData const* before,
                            engine::SampleData const* block, engine::SampleData const* after);

    Vamp::RealTime mLastOnsetTime;
    uint64_t mAnalysisLength = 0;
    float mSampleRate;
    FilterBank mFilterBank;
    uint32_t mChannelCount = 0;
    uint32_t mBlockSize = 0;
    uint32_t mBlocksSeen = 0;
    uint32_t mRingIndex = 0;
    RingSlot mBlockRing[RING_SLOTS];
    // The band signals the analysis reads: the four bands below 5000 Hz at every fourth frame,
    // interleaved (frame i, band b at index i + b). The band above is designed but, being never
    // read, not filtered.
    base::core::SmartPtr<engine::SampleData> mBandBlock;
    // The onset function of each analysis step of a block, before and after its logarithm.
    std::vector<float> mOnsetValues;

    alignas(16) float mSlowEnvelope[4] = {};
    alignas(16) float mFastEnvelope[4] = {};
    float mBaseline = 0.0f;
    int32_t mStepsSinceMinimum = 0;
    RunningAverage mSmoother;
    RunningAverage mShortAverage;
    DelayLine mPeakDelay;
    DelayLine mRecentValues;

    float mRaiseThreshold = 12.0f;
    float mNoiseFloorDb = -60.0f;
    float mNoiseFloorLinear;
};
