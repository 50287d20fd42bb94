#pragma once

#include "base/core/ImmutableArrayData.h"
#include "base/core/Object.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <cstdint>
#include <vector>

namespace zul::preferences {

// The host's record of one selectable device: what the user asked for (names, channels, rate,
// block size) and what the back-end found out about it (capabilities, active latencies).
class AudioIoDeviceBase : public base::core::Object {
public:
    AudioIoDeviceBase(base::core::String const& nameId, base::core::String const& secondNameId);
    ~AudioIoDeviceBase() override;

    base::core::String const& getNameId() const { return mNameId; }
    base::core::String const& getSecondNameId() const { return mSecondNameId; }
    int32_t getInputCount() const { return mInputCount; }
    int32_t getOutputCount() const { return mOutputCount; }
    double getSampleRate() const { return mSampleRate; }  // 0: not chosen
    int32_t getBlockSize() const { return mBlockSize; }   // 0: not chosen
    int32_t getFallbackBlockSize() const { return mFallbackBlockSize; }
    bool hasApproximateTiming() const { return mApproximateTiming; }

    void setInputCount(int32_t count);
    void setOutputCount(int32_t count);
    void setActiveInputLatency(int32_t frames);
    void setActiveOutputLatency(int32_t frames);
    virtual void setBlockSizeRange(int32_t defaultSize, int32_t minimum, int32_t maximum, int32_t step,
                                   bool powersOfTwoOnly);
    // The host takes its own reference to a list it keeps; rates may be null (nothing known).
    virtual void setSupportedBlockSizes(int32_t defaultSize, base::core::ImmutableArrayData<int32_t>* sizes);
    virtual void setSupportedSampleRates(base::core::ImmutableArrayData<double>* rates);

    // The host's side: the user's choices, and what the back-end reported.
    void setSampleRate(double rate) { mSampleRate = rate; }
    void setBlockSize(int32_t frames) { mBlockSize = frames; }
    void setFallbackBlockSize(int32_t frames) { mFallbackBlockSize = frames; }
    void setApproximateTiming(bool approximate) { mApproximateTiming = approximate; }
    int32_t getActiveInputLatency() const { return mActiveInputLatency; }
    int32_t getActiveOutputLatency() const { return mActiveOutputLatency; }
    int32_t getDefaultBlockSize() const { return mDefaultBlockSize; }
    base::core::SmartPtr<base::core::ImmutableArrayData<int32_t>> const& getSupportedBlockSizes() const {
        return mSupportedBlockSizes;
    }
    base::core::SmartPtr<base::core::ImmutableArrayData<double>> const& getSupportedSampleRates() const {
        return mSupportedSampleRates;
    }
    // minimum, maximum, step of the last setBlockSizeRange; empty before it.
    std::vector<int32_t> const& getBlockSizeRange() const { return mBlockSizeRange; }

private:
    base::core::String mNameId;
    base::core::String mSecondNameId;
    int32_t mInputCount;
    int32_t mOutputCount;
    double mSampleRate;
    int32_t mBlockSize;
    int32_t mFallbackBlockSize;
    bool mApproximateTiming;
    int32_t mActiveInputLatency;
    int32_t mActiveOutputLatency;
    int32_t mDefaultBlockSize;
    std::vector<int32_t> mBlockSizeRange;
    base::core::SmartPtr<base::core::ImmutableArrayData<int32_t>> mSupportedBlockSizes;
    base::core::SmartPtr<base::core::ImmutableArrayData<double>> mSupportedSampleRates;
};

}  // namespace zul::preferences
