/*
 * Device record that the host owns and a back-end plug-in fills in. Each setter here appends one
 * line naming itself and its arguments to the host call log through recordCall, then stores the
 * value, so a test can read back with takeCalls what a plug-in reported and in what order. The
 * constructor starts every count, rate, latency and block size at zero except the fallback block
 * size, which starts at 256.
 */
#include "zul/preferences/AudioIoDeviceBase.h"

#include "engine/host/HostControl.h"

#include <string>

namespace zul::preferences {

using engine::host::recordCall;

AudioIoDeviceBase::AudioIoDeviceBase(base::core::String const& nameId, base::core::String const& secondNameId)
    : mNameId(nameId), mSecondNameId(secondNameId), mInputCount(0), mOutputCount(0), mSampleRate(0), mBlockSize(0),
      mFallbackBlockSize(256), mApproximateTiming(false), mActiveInputLatency(0), mActiveOutputLatency(0),
      mDefaultBlockSize(0) {}

AudioIoDeviceBase::~AudioIoDeviceBase() = default;

void AudioIoDeviceBase::setInputCount(int32_t count) {
    recordCall("setInputCount " + std::to_string(count));
    mInputCount = count;
}

void AudioIoDeviceBase::setOutputCount(int32_t count) {
    recordCall("setOutputCount " + std::to_string(count));
    mOutputCount = count;
}

void AudioIoDeviceBase::setActiveInputLatency(int32_t frames) {
    recordCall("setActiveInputLatency " + std::to_string(frames));
    mActiveInputLatency = frames;
}

void AudioIoDeviceBase::setActiveOutputLatency(int32_t frames) {
    recordCall("setActiveOutputLatency " + std::to_string(frames));
    mActiveOutputLatency = frames;
}

void AudioIoDeviceBase::setBlockSizeRange(int32_t defaultSize, int32_t minimum, int32_t maximum, int32_t step,
                                          bool powersOfTwoOnly) {
    // Logs the five arguments space-separated, with the flag as a word: a default of 256 over 64
    // to 2048 in steps of 32, powers of two only, gives "setBlockSizeRange 256 64 2048 32 true".
    recordCall("setBlockSizeRange " + std::to_string(defaultSize) + " " + std::to_string(minimum) + " " +
               std::to_string(maximum) + " " + std::to_string(step) + (powersOfTwoOnly ? " true" : " false"));
    mDefaultBlockSize = defaultSize;
    mBlockSizeRange = {minimum, maximum, step};
}

// The count is recorded too: the plug-in must hold exactly one reference while the call runs.
void AudioIoDeviceBase::setSupportedBlockSizes(int32_t defaultSize, base::core::ImmutableArrayData<int32_t>* sizes) {
    recordCall("setSupportedBlockSizes " + std::to_string(defaultSize) +
               (sizes ? " count " + std::to_string(sizes->getCount()) + " refs " + std::to_string(sizes->getRefCount())
                      : std::string(" null")));
    mDefaultBlockSize = defaultSize;
    mSupportedBlockSizes = sizes;
}

void AudioIoDeviceBase::setSupportedSampleRates(base::core::ImmutableArrayData<double>* rates) {
    // The literal has no trailing space because both branches begin with one: three rates held by
    // one reference log "setSupportedSampleRates count 3 refs 1", and a null array logs
    // "setSupportedSampleRates null".
    recordCall("setSupportedSampleRates" +
               (rates ? " count " + std::to_string(rates->getCount()) + " refs " + std::to_string(rates->getRefCount())
                      : std::string(" null")));
    mSupportedSampleRates = rates;
}

}  // namespace zul::preferences
