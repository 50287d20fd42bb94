#include "PurniselIoDevice.h"

#include "OrphanedLoops.h"
#include "PurniselAssertion.h"
#include "RecordSampleRate.h"

#include "zul/preferences/AudioIoDeviceBase.h"

#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"

#include <pulse/sample.h>

namespace zul::preferences {

using base::core::String;

namespace {

constexpr int32_t RATE_WHEN_UNSET = 44100;
// Without any block size the stream still needs blocks of some size, or it never asks for data.
constexpr int32_t BLOCK_SIZE_WHEN_UNSET = 512;
// The stream's target length is two blocks, and the server keeps at most 4 MiB for a stream: a
// larger block would also wrap the 32-bit byte counts of the buffer attributes sooner or later.
constexpr int64_t MAX_BLOCK_FRAMES = 4 * 1024 * 1024 / (2 * 2 * int64_t(sizeof(float)));
// A server that answers an open at all does so within milliseconds; libpulse itself would wait
// half a minute for a server that has stopped.
constexpr double OPEN_ANSWER_WAIT_SECONDS = 5;

int64_t blockSizeOf(AudioIoDeviceBase const& record) {
    if (record.getBlockSize() > 0)
        return record.getBlockSize();
    if (record.getFallbackBlockSize() > 0)
        return record.getFallbackBlockSize();
    return BLOCK_SIZE_WHEN_UNSET;
}

// A rate that truncates to 0 (0 itself, a fraction of a hertz, NaN) is no rate chosen.
int32_t sampleRateOf(AudioIoDeviceBase const& record) {
    int32_t const rate = truncatedRecordRate(record.getSampleRate());
    return rate == 0 ? RATE_WHEN_UNSET : rate;
}

// libpulse asserts on a sample format it refuses, which ends the host: refused here instead.
void checkStreamFormat(int64_t blockSize, int32_t sampleRate) {
    if (blockSize > MAX_BLOCK_FRAMES)
        throw base::core::IOException(String(base::core::StringBuilder() + "Block size of " + long(blockSize)
                                             + " frames is more than a PulseAudio stream holds (at most "
                                             + long(MAX_BLOCK_FRAMES) + ")"));
    if (sampleRate < 1 || uint32_t(sampleRate) > PA_RATE_MAX)
        throw base::core::IOException(String(base::core::StringBuilder() + "Sample rate of " + sampleRate
                                             + " Hz is not one PulseAudio plays (1 to "
                                             + (unsigned int)(PA_RATE_MAX) + " Hz)"));
}

}  // namespace

PurniselIoDevice::PurniselIoDevice(AudioIoDeviceBase* record)
    : _record(record), _blockSize(blockSizeOf(*record)),
      _sampleRate(sampleRateOf(*record)),
      _measuredOutputLatency(0), _state(0) {}

PurniselIoDevice::~PurniselIoDevice() {
    if (_thread)
        endThread();
}

int32_t PurniselIoDevice::getOutputLatency() {
    int32_t const measured = _measuredOutputLatency.load();
    return measured != 0 ? measured : int32_t(_blockSize);
}

void PurniselIoDevice::doOpen() {
    static bool siteIgnored = false;
    assertPurniselSite(!_thread, siteIgnored, "!_thread", "virtual void zul::preferences::PurniselIoDevice::doOpen()",
                       835);
    checkStreamFormat(_blockSize, _sampleRate);
    // Two loops must never drive one device.
    if (_thread)
        endThread();
    _state = 1;
    base::core::SmartPtr<PulseThread> const thread(
        new PulseThread(_blockSize, _sampleRate, static_cast<PulseAudioProcessor*>(this)));
    thread->start();
    _thread = thread;
    std::optional<String> const error = thread->waitForOpenResult(OPEN_ANSWER_WAIT_SECONDS);
    if (!error) {
        // The loop waits on the server, not the server on the loop: it is let go of, to end by
        // itself, and never calls this device again.
        letGoOfThread();
        _state = 0;
        throw base::core::IOException(String("The PulseAudio server did not answer within 5 seconds"));
    }
    if (!error->isEmpty()) {
        thread->join();
        _thread.reset();
        _state = 0;
        throw base::core::IOException(*error);
    }
    _state = 2;
    _record->setActiveInputLatency(0);
    _record->setActiveOutputLatency(getOutputLatency());
}

void PurniselIoDevice::close() {
    if (!_thread)
        return;
    _state = 0;
    endThread();
}

void PurniselIoDevice::endThread() {
    if (_thread->isThisThreadActive()) {
        // Closed from the loop's own callback, perhaps inside an engine cycle: the loop ends by
        // itself once the callback returns, and renders the rest of its request without us.
        letGoOfThread();
        return;
    }
    _thread->runInMainLoop(&PulseThread::quitAction);
    _thread->join();
    _thread.reset();
}

void PurniselIoDevice::letGoOfThread() {
    _thread->mSkipJoinOnDelete = true;
    _thread->detachProcessorAndQuit();
    adoptOrphanedLoop(_thread);
    _thread.reset();
}

void PurniselIoDevice::start() {
    if (!_thread)
        return;
    _thread->runInMainLoop(&PulseThread::startAction);
    _state = 3;
}

void PurniselIoDevice::stop() {
    if (!_thread)
        return;
    _thread->runInMainLoop(&PulseThread::stopAction);
    _state = 2;
}

void PurniselIoDevice::abort() {
    if (!_thread)
        return;
    _state = 4;
    // The host may delete the device as soon as this returns: the loop never calls it again.
    letGoOfThread();
}

void PurniselIoDevice::silenceOutput() {
    // The loop thread writes the block in every engine cycle: zeroed on that thread, between two.
    if (_thread)
        _thread->runInMainLoop(&PulseThread::silenceAction);
}

void PurniselIoDevice::copyBufferToOutput(engine::AudioBuffer& buffer, int32_t const* channelIndices, int32_t,
                                          uint32_t frames, uint32_t frameOffset) {
    if (!_thread)  // the engine closed or aborted the device inside this very cycle
        return;
    buffer.toInterleavedFloat32Data(_thread->getOutputSamples() + size_t(frameOffset) * 2, frames, 2, channelIndices,
                                    false);
}

void PurniselIoDevice::process() { engine::IoDevice::process(unsigned(_blockSize), 0); }

void PurniselIoDevice::setLatency(int32_t frames) { _measuredOutputLatency.store(frames); }

void PurniselIoDevice::threadDied(String const& message) {
    engine::IoDevice::audioThreadDied(message, false, engine::IoDevice::CLOSE_MODE_NONE);
}

}  // namespace zul::preferences
