#pragma once

#include "engine/AudioBuffer.h"

#include "base/core/Object.h"
#include "base/core/String.h"

#include <cstdint>

namespace zul::core {
class Transport;
class TransportNode;
}  // namespace zul::core

namespace engine {

class EngineCycle;

// An audio device as the engine drives it: open, start, stop, close, and one engine cycle per
// block on the device's audio thread. The order of the virtual operations is fixed between the
// host and the back-end plug-ins; the pure ones without a back-end meaning get their defaults in
// zul::preferences::AudioHostApiIoDevice.
class IoDevice : public base::core::Object {
public:
    enum CloseMode : int32_t { CLOSE_MODE_NONE = 0, CLOSE_MODE_CLOSE = 1 };

    IoDevice();
    ~IoDevice() override;

    void doDeleteObject() override;
    virtual void updateContext();
    virtual bool isAvailable() = 0;
    virtual int32_t getTypeCode() = 0;
    virtual base::core::String getNameId() = 0;
    virtual base::core::String getSecondNameId() = 0;
    virtual int32_t getAudioRecordingLatency();
    virtual int32_t getInputLatency() = 0;
    virtual int32_t getOutputLatency() = 0;
    virtual int32_t getClockSourceCount() = 0;
    virtual void selectClockSource(int32_t index) = 0;
    virtual int32_t getSelectedClockSource() = 0;
    virtual int32_t getHardwareBufferCount() = 0;
    virtual void doOpen() = 0;
    virtual void close() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void abort() = 0;
    virtual void silenceOutput() = 0;
    virtual int32_t getNumInputChannels() = 0;
    virtual int32_t getNumOutputChannels() = 0;
    virtual double getSampleRate() = 0;
    virtual int32_t getBlockSize() = 0;
    // Entry i of channelIndices names the device channel that feeds engine channel i; frames
    // frames go to the start of the buffer, from frameOffset frames into the device's period.
    virtual void copyInputToBuffer(AudioBuffer& buffer, int32_t const* channelIndices, int32_t channelCount,
                                   uint32_t frames, uint32_t frameOffset) = 0;
    virtual void copyBufferToOutput(AudioBuffer& buffer, int32_t const* channelIndices, int32_t channelCount,
                                    uint32_t frames, uint32_t frameOffset) = 0;
    virtual void engineAttached();
    virtual void engineDetached();
    virtual void beforeProcess();
    virtual void afterProcess() = 0;
    virtual void processIdle() = 0;
    virtual void onTransportStarted(zul::core::TransportNode* node) = 0;
    virtual void onTransportPositionChanged(zul::core::TransportNode* node) = 0;
    virtual void onTransportLooped(zul::core::TransportNode* node) = 0;
    virtual void onTempoChanged(zul::core::TransportNode* node) = 0;
    virtual void onTimeSignatureChanged(zul::core::TransportNode* node) = 0;
    virtual void requestTransportStart(zul::core::Transport* transport) = 0;
    virtual void requestTransportStop(zul::core::Transport* transport) = 0;
    virtual void onTransportStopped(zul::core::TransportNode* node) = 0;

    // Runs one engine cycle of frames frames on the calling thread (the device's audio thread):
    // the device's input into the engine, the engine's work, the engine's output to the device.
    // timestampNs: when the block will be heard (CLOCK_MONOTONIC), 0 when not known.
    void process(unsigned frames, long timestampNs);
    // The audio thread has ended on a failure; called once, from that thread.
    void audioThreadDied(base::core::String const& message, bool restart, CloseMode closeMode);

    // The host's side: what the engine does in each cycle (not owned; null: nothing).
    void setEngineCycle(EngineCycle* cycle);

private:
    struct HostState;
    HostState* mHost;
};

// The engine's work in one cycle, supplied by the host.
class EngineCycle {
public:
    virtual ~EngineCycle();
    // input holds the device's input channels, output is silent and takes what is to be played.
    virtual void run(IoDevice& device, AudioBuffer const& input, AudioBuffer& output, unsigned frames,
                     long timestampNs) = 0;
    virtual void audioThreadDied(IoDevice& device, base::core::String const& message);
};

}  // namespace engine
