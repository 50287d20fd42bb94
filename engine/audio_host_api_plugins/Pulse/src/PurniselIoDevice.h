#pragma once

#include "PulseAudioProcessor.h"
#include "PulseThread.h"

#include "zul/preferences/AudioHostApiIoDevice.h"

#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <atomic>
#include <cstdint>

namespace zul::preferences {

class AudioIoDeviceBase;

// The stereo output device of the PulseAudio back-end.
//
// Threads: host threads call the device operations (doOpen, close, start, stop, abort,
// silenceOutput and the getters), one at a time or, for start and stop, from two threads at once.
// The loop thread calls process, setLatency and threadDied, and inside process the engine calls
// copyBufferToOutput and may call close, abort or silenceOutput on the loop thread itself.
//
// Guards: _record, _blockSize and _sampleRate are set at creation and only read after. _thread is
// the host threads' (the loop thread reads it only inside an engine cycle, which the pause of
// detachProcessorAndQuit or the join of close orders before its reset). _measuredOutputLatency
// and _state are atomics.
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
    double getSampleRate() override { return double(_sampleRate); }
    int32_t getBlockSize() override { return int32_t(_blockSize); }
    void copyInputToBuffer(engine::AudioBuffer&, int32_t const*, int32_t, uint32_t, uint32_t) override {}
    void copyBufferToOutput(engine::AudioBuffer& buffer, int32_t const* channelIndices, int32_t channelCount,
                            uint32_t frames, uint32_t frameOffset) override;

    void process() override;
    void setLatency(int32_t frames) override;
    void threadDied(base::core::String const& message) override;

private:
    // Quits the loop and waits for its thread, then lets go of it.
    void endThread();
    // Detaches the loop from this device and tells it to quit, then lets go of its thread without
    // waiting: the plug-in's unload waits for it.
    void letGoOfThread();

    AudioIoDeviceBase* _record;  // the host's, not owned
    int64_t _blockSize;
    int32_t _sampleRate;
    std::atomic<int32_t> _measuredOutputLatency;  // written by the loop thread
    base::core::SmartPtr<PulseThread> _thread;
    // 0 closed, 1 opening, 2 open, 3 started, 4 aborted; host threads may start and stop at once.
    std::atomic<int32_t> _state;
};

}  // namespace zul::preferences
