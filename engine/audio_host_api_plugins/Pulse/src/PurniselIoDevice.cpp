#include "PurniselIoDevice.h"

#include "zul/preferences/AudioIoDeviceBase.h"

#include "base/core/IOException.h"

namespace zul::preferences {

using base::core::String;

namespace {
constexpr int32_t RATE_WHEN_UNSET = 44100;
}

PurniselIoDevice::PurniselIoDevice(AudioIoDeviceBase* record)
    : mRecord(record),
      mBlockSize(record->getBlockSize() == 0 ? record->getFallbackBlockSize() : record->getBlockSize()),
      mSampleRate(record->getSampleRate() == 0 ? RATE_WHEN_UNSET : int32_t(record->getSampleRate())),
      mMeasuredOutputLatency(0), mState(0) {}

PurniselIoDevice::~PurniselIoDevice() = default;

int32_t PurniselIoDevice::getOutputLatency() {
    int32_t const measured = mMeasuredOutputLatency.load();
    return measured != 0 ? measured : int32_t(mBlockSize);
}

// The stream and its main-loop thread come with the PulseAudio device's own work.
void PurniselIoDevice::doOpen() { throw base::core::IOException(String("The PulseAudio stream is not built yet")); }

void PurniselIoDevice::close() {}

void PurniselIoDevice::start() {}

void PurniselIoDevice::stop() {}

void PurniselIoDevice::abort() {}

void PurniselIoDevice::silenceOutput() {}

void PurniselIoDevice::copyBufferToOutput(engine::AudioBuffer&, int32_t const*, int32_t, uint32_t, uint32_t) {}

void PurniselIoDevice::process() { engine::IoDevice::process(unsigned(mBlockSize), 0); }

void PurniselIoDevice::setLatency(int32_t frames) { mMeasuredOutputLatency.store(frames); }

void PurniselIoDevice::threadDied(String const& message) {
    engine::IoDevice::audioThreadDied(message, false, engine::IoDevice::CLOSE_MODE_NONE);
}

}  // namespace zul::preferences
