/*
 * Host side of the engine's device. process runs one audio cycle: it sizes reusable input and
 * output buffers to the device's channel counts, clears them, copies device input in, lets the
 * attached EngineCycle fill the output and copies that back to the device, all between the
 * beforeProcess and afterProcess hooks. Lifecycle calls are logged to the host call log;
 * doDeleteObject deletes the object itself, and the destructor frees the HostState.
 */
#include "engine/IoDevice.h"

#include "engine/host/HostControl.h"

#include <mutex>
#include <numeric>
#include <vector>

namespace engine {

// The engine's buffers and channel maps for this device; they grow on the first cycle that needs
// more room and are reused by every later one.
struct IoDevice::HostState {
    EngineCycle* cycle = nullptr;
    AudioBuffer input;
    AudioBuffer output;
    std::vector<int32_t> inputIndices;
    std::vector<int32_t> outputIndices;
};

namespace {

// Negative channel counts become zero. The buffer is rebuilt only when its channel capacity
// differs or it holds too few frames, so 2 channels at 512 frames followed by 2 at 256 reuses it.
// The index map becomes 0, 1, ... whenever the count changes.
void fitBuffer(AudioBuffer& buffer, std::vector<int32_t>& indices, int32_t channels, unsigned frames) {
    if (channels < 0)
        channels = 0;
    if (buffer.getChannelCapacity() != channels || buffer.getFrameCapacity() < frames)
        buffer = AudioBuffer(channels, frames);
    buffer.setNumChannels(channels);
    if (indices.size() != std::size_t(channels)) {
        indices.resize(std::size_t(channels));
        std::iota(indices.begin(), indices.end(), 0);
    }
}

}  // namespace

IoDevice::IoDevice() : mHost(new HostState) {}

IoDevice::~IoDevice() { delete mHost; }

void IoDevice::doDeleteObject() {
    engine::host::recordCall("IoDevice::doDeleteObject");
    delete this;
}

void IoDevice::updateContext() { engine::host::recordCall("IoDevice::updateContext"); }

int32_t IoDevice::getAudioRecordingLatency() { return getInputLatency() + getOutputLatency(); }

void IoDevice::engineAttached() { engine::host::recordCall("IoDevice::engineAttached"); }

void IoDevice::engineDetached() { engine::host::recordCall("IoDevice::engineDetached"); }

void IoDevice::beforeProcess() {}

void IoDevice::process(unsigned frames, long timestampNs) {
    HostState& state = *mHost;
    beforeProcess();
    int32_t const inputs = getNumInputChannels();
    int32_t const outputs = getNumOutputChannels();
    fitBuffer(state.input, state.inputIndices, inputs, frames);
    fitBuffer(state.output, state.outputIndices, outputs, frames);
    state.input.clear(frames);
    if (inputs > 0)
        copyInputToBuffer(state.input, state.inputIndices.data(), inputs, frames, 0);
    state.output.clear(frames);
    // With no cycle attached, the device receives the silence cleared above.
    if (state.cycle)
        state.cycle->run(*this, state.input, state.output, frames, timestampNs);
    if (outputs > 0)
        copyBufferToOutput(state.output, state.outputIndices.data(), outputs, frames, 0);
    afterProcess();
}

void IoDevice::audioThreadDied(base::core::String const& message, bool restart, CloseMode closeMode) {
    engine::host::recordCall("IoDevice::audioThreadDied " + message.getStdString() + (restart ? " true " : " false ") +
                             std::to_string(int(closeMode)));
    // Forwards only when a cycle is attached; the base EngineCycle version does nothing.
    if (mHost->cycle)
        mHost->cycle->audioThreadDied(*this, message);
}

void IoDevice::setEngineCycle(EngineCycle* cycle) { mHost->cycle = cycle; }

EngineCycle::~EngineCycle() = default;

void EngineCycle::audioThreadDied(IoDevice&, base::core::String const&) {}

}  // namespace engine
