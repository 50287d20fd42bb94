#pragma once

#include "PulseAudioProcessor.h"

#include "zul/preferences/AudioHostApiIoDevice.h"

#include "base/core/String.h"

#include <atomic>
#include <cstdint>

namespace zul::preferences {

class AudioIoDeviceBase;

// The stereo output device of the PulseAudio back-end.
class PurniselIoDevice : public AudioHostApiIoDevice, public PulseAudioProcessor {
public:
    // record: the host's current record, not owned.
    explicit PurniselIoDevice(AudioIoDeviceBase* record);
    ~PurniselIoDevice() override;

    int32_t getTypeCode() override { return 6; }
    base::core::String getNameId() override { return base::core::String("pulseaudio"); }
    base::core::String getSecondNameId() override { return base::core::String("pulseaudio"); }
    int32_t getInputLatency() override { return 0; }
    int32_t getOutputLatency() override;
    void doOpen() override;
    void close() override;
    void start() override;
    void stop() override;
    void abort() override;
    void silenceOutput() override;
    int32_t getNumInputChannels() override { return 0; }
    int32_t getNumOutputChannels() override { return 2; }
    double getSampleRate() override { return double(mSampleRate); }
    int32_t getBlockSize() override { return int32_t(mBlockSize); }
    void copyInputToBuffer(engine::AudioBuffer&, int32_t const*, int32_t, uint32_t, uint32_t) override {}
    void copyBufferToOutput(engine::AudioBuffer& buffer, int32_t const* channelIndices, int32_t channelCount,
                            uint32_t frames, uint32_t frameOffset) override;

    void process() override;
    void setLatency(int32_t frames) override;
    void threadDied(base::core::String const& message) override;

private:
    [[maybe_unused]] AudioIoDeviceBase* mRecord;  // the stream work reads it
    int64_t mBlockSize;
    int32_t mSampleRate;
    std::atomic<int32_t> mMeasuredOutputLatency;
    [[maybe_unused]] int32_t mState;  // 0 closed, 1 opening, 2 open, 3 started, 4 aborted
};

}  // namespace zul::preferences
