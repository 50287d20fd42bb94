#include "PulseThread.h"

#include "PulseLatency.h"
#include "PurniselAssertion.h"

#include "base/core/Exception.h"
#include "base/core/SmartPtr.h"
#include "base/core/StringBuilder.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

namespace zul::preferences {

using base::core::String;
using base::core::StringBuilder;

namespace {

constexpr size_t BYTES_PER_FRAME = 2 * sizeof(float);

void releaseOperation(pa_operation* operation) {
    if (operation)
        pa_operation_unref(operation);
}

// The text of the exception being handled: what the host is told when the loop dies of it.
String currentExceptionText() {
    try {
        throw;
    } catch (base::core::Exception const& exception) {
        return exception.getMessage();
    } catch (std::exception const& exception) {
        return String(exception.what());
    } catch (...) {
        return String("Unknown exception on the PulseAudio thread");
    }
}

}  // namespace

PulseThread::PulseThread(int64_t blockSize, int32_t sampleRate, PulseAudioProcessor* processor)
    : base::core::Thread(String("PulseAudio"), ThreadPriority(1)), _openSemaphore(0), _context(nullptr),
      _loopApi(nullptr), _mainLoop(nullptr), _quit(false), _pauseRequests(0), _blockSize(blockSize),
      _sampleRate(sampleRate), _processor(processor), _outputStream(nullptr),
      _outputSamples(new float[size_t(blockSize) * 2]()), _outputSamplesNotWrittenFromLastBlockOffset(0),
      _outputBytesNotWrittenFromLastBlock(0), _sampleSpec(), _channelMap(), _bufferAttributes(), _started(false),
      _onlySilenceQueued(true), _openHandshakeDone(false), _openResultPublished(false), _loopEnded(false),
      _pauseGranted(false), _polledSincePause(false), _runEnded(false) {}

PulseThread::~PulseThread() {
    delete[] _outputSamples;
    releaseStreamAndContext();
    if (pa_mainloop* const loop = _mainLoop.exchange(nullptr))
        pa_mainloop_free(loop);
}

void PulseThread::run() {
    // The loop keeps its object alive even when its owner lets go of it without waiting.
    base::core::SmartPtr<PulseThread> const self(this);
    std::unique_lock<std::mutex> lock(_loopMutex);
    pa_proplist* const properties = pa_proplist_new();
    if (createLoopAndContext(properties)) {
        while (!_quit) {
            int result = 0;
            pa_mainloop_iterate(_mainLoop.load(), 1, &result);
            if (_quit)
                break;
            if (!_errorText.isEmpty()) {
                _quit = true;
                endWithError();
                break;
            }
            if (_pauseRequests.load() > 0 && _polledSincePause)
                serveOnePause(lock);
        }
        pa_mainloop_quit(_mainLoop.load(), 0);
    }
    releaseStreamAndContext();
    pa_proplist_free(properties);
    // A loop told to quit before its open result was known still answers doOpen.
    if (!_openHandshakeDone)
        endOpenHandshake(_errorText.isEmpty() ? String("Stream terminated") : _errorText);
    _processor = nullptr;
    _loopEnded = true;
    _pauseGrantedCondition.notify_all();  // host threads waiting for a pause that will never come
    lock.unlock();
    _runEnded.store(true);
}

void PulseThread::endWithError() {
    // Until the open result is known the failure is the open's own: doOpen reports it, and a
    // device that never opened hears nothing else of it.
    if (!_openHandshakeDone) {
        endOpenHandshake(_errorText);
        return;
    }
    if (!_openResult.isEmpty() || !_processor)
        return;
    String const message(_errorText);
    try {
        _processor->threadDied(message);
    } catch (...) {
        // The host's own handler failed: the loop ends all the same, with nothing more to tell.
    }
}

void PulseThread::serveOnePause(std::unique_lock<std::mutex>& lock) {
    // One host action per pause, and between two of them at least one poll of the descriptors:
    // host threads that call without a gap, however many, never keep the loop from what has fallen
    // due (a write request of the server, a timer).
    _polledSincePause = false;
    _pauseGranted = true;
    _pauseGrantedCondition.notify_one();
    _resumeCondition.wait(lock, [this] { return !_pauseGranted; });
}

bool PulseThread::createLoopAndContext(pa_proplist* properties) {
    pa_mainloop* const loop = pa_mainloop_new();
    if (!loop) {
        endOpenHandshake(String("Could not create PulseAudio event loop"));
        return false;
    }
    _mainLoop.store(loop);
    pa_mainloop_set_poll_func(loop, pollUnlessPauseRequested, this);
    _loopApi = pa_mainloop_get_api(loop);
    if (!_loopApi) {
        endOpenHandshake(String("Could not get PulseAudio event loop API"));
        return false;
    }
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    pa_proplist_sets(properties, "filter.want", "");
    pa_proplist_sets(properties, "filter.apply", "");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Vexmar Studio");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.vexmar.VexmarStudio");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "vexmar_studio");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_LANGUAGE, "en_US");
    _context = pa_context_new_with_proplist(_loopApi, "Vexmar Studio", properties);
    if (!_context) {
        endOpenHandshake(String("Could not create pulse audio's context"));
        return false;
    }
    pa_context_set_state_callback(_context, onContextStateChanged, this);
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) != 0) {
        // A missing socket fails inside the connect call and has already given its own result:
        // the first error is the one doOpen reports.
        if (!_openHandshakeDone)
            endOpenHandshake(String("Could not connect context"));
        return false;
    }
    return true;
}

std::optional<String> PulseThread::waitForOpenResult(double boundSeconds) {
    // The flag is set before the post, so it always holds here; its release and acquire are the
    // ordering that ThreadSanitizer sees, which does not know the semaphore's timed wait.
    if (!_openSemaphore.tryAcquire(boundSeconds) || !_openResultPublished.load(std::memory_order_acquire))
        return std::nullopt;
    return _openResult;
}

void PulseThread::endOpenHandshake(String const& errorText) {
    _openResult = errorText;
    _openHandshakeDone = true;
    _openResultPublished.store(true, std::memory_order_release);
    _openSemaphore.release(1);
}

void PulseThread::reportError(String const& text) {
    if (!_openHandshakeDone) {
        _errorText = text;
        endOpenHandshake(text);
        return;
    }
    if (_quit)
        return;
    _errorText = _errorText.isEmpty() ? text : String(StringBuilder(_errorText) + "\n" + text);
}

int PulseThread::pollUnlessPauseRequested(pollfd* descriptors, unsigned long count, int timeout, void* userData) {
    PulseThread* const thread = static_cast<PulseThread*>(userData);
    thread->_polledSincePause = true;
    // The library wakes a loop only once it polls. A host thread that asked for a pause after the
    // loop's last check but before this point would otherwise wait for the next server event: for
    // ever when the stream is corked. The check is a read-modify-write, a full barrier on x86-64
    // (as is the host's increment), which orders the library's "polling" mark before it. With a
    // pause asked for, the loop still looks at what is ready, without waiting.
    if (thread->_pauseRequests.fetch_add(0) > 0)
        timeout = 0;
    return ::poll(descriptors, nfds_t(count), timeout);
}

template <class WhilePaused>
bool PulseThread::withLoopPaused(WhilePaused&& whilePaused) {
    if (isThisThreadActive())  // called back from the loop itself, between two of its events
        return whilePaused();
    _pauseRequests.fetch_add(1);
    // The loop object lives as long as this thread object, so the wake-up never meets a freed loop.
    if (pa_mainloop* const loop = _mainLoop.load())
        pa_mainloop_wakeup(loop);
    std::unique_lock<std::mutex> lock(_loopMutex);
    // The loop hands over one pause at a time: another host thread may have taken this one.
    _pauseGrantedCondition.wait(lock, [this] { return _pauseGranted || _loopEnded; });
    bool const done = whilePaused();
    _pauseGranted = false;
    _pauseRequests.fetch_sub(1);
    // Still under the mutex: once it is released, the loop may run on, end and free this object
    // (its owner may have let go of it from a callback on the loop), so nothing here may follow.
    _resumeCondition.notify_one();
    return done;
}

bool PulseThread::runInMainLoop(Action action) {
    return withLoopPaused([this, action] {
        if (isThisThreadActive()) {
            (this->*action)();
            return true;
        }
        if (_loopEnded)
            return false;
        queueAction(action);
        return true;
    });
}

void PulseThread::queueAction(Action action) {
    _queuedActions.push_back(action);
    pa_mainloop_api_once(_loopApi, onQueuedAction, this);
}

void PulseThread::detachProcessorAndQuit() {
    withLoopPaused([this] {
        _processor = nullptr;
        if (isThisThreadActive() || _loopEnded) {
            _quit = true;
            return true;
        }
        queueAction(&PulseThread::quitAction);
        return true;
    });
}

void PulseThread::onQueuedAction(pa_mainloop_api*, void* userData) {
    // The library runs the once-callbacks that are due together newest first: each one runs the
    // oldest action, so that a stop right after a start still has the last word.
    PulseThread* const thread = static_cast<PulseThread*>(userData);
    Action const action = thread->_queuedActions.front();
    thread->_queuedActions.pop_front();
    thread->guarded([&] { (thread->*action)(); });
}

void PulseThread::startAction() {
    _started = true;
    _outputSamplesNotWrittenFromLastBlockOffset = 0;
    _outputBytesNotWrittenFromLastBlock = 0;
    if (!_outputStream)
        return;
    // A stream corked by stop plays again only once uncorked.
    releaseOperation(pa_stream_cork(_outputStream, 0, nullptr, nullptr));
    // The zeros that kept the open stream going would play before the engine's first block: they
    // are dropped, and the server asks at once for the room they leave. After a stop the stream
    // goes on where it was corked.
    if (_onlySilenceQueued)
        releaseOperation(pa_stream_flush(_outputStream, nullptr, nullptr));
    releaseOperation(pa_stream_trigger(_outputStream, nullptr, nullptr));
}

void PulseThread::stopAction() {
    _started = false;
    _outputSamplesNotWrittenFromLastBlockOffset = 0;
    _outputBytesNotWrittenFromLastBlock = 0;
    if (_outputStream)
        releaseOperation(pa_stream_cork(_outputStream, 1, nullptr, nullptr));
}

void PulseThread::silenceAction() { std::fill_n(_outputSamples, size_t(_blockSize) * 2, 0.0f); }

void PulseThread::initStreams() {
    size_t const blockBytes = size_t(_blockSize) * BYTES_PER_FRAME;
    _sampleSpec.format = PA_SAMPLE_FLOAT32LE;
    _sampleSpec.rate = uint32_t(_sampleRate);
    _sampleSpec.channels = 2;
    pa_channel_map_init(&_channelMap);
    _channelMap.channels = 2;
    _channelMap.map[0] = PA_CHANNEL_POSITION_FRONT_LEFT;
    _channelMap.map[1] = PA_CHANNEL_POSITION_FRONT_RIGHT;
    _bufferAttributes.maxlength = uint32_t(-1);
    _bufferAttributes.tlength = uint32_t(2 * blockBytes);
    _bufferAttributes.prebuf = uint32_t(-1);
    _bufferAttributes.minreq = uint32_t(blockBytes);
    _bufferAttributes.fragsize = uint32_t(blockBytes);
    _outputStream = pa_stream_new(_context, "output", &_sampleSpec, &_channelMap);
    static bool siteIgnored = false;
    assertPurniselSite(_outputStream != nullptr, siteIgnored, "_outputStream",
                       "void zul::preferences::PulseThread::initStreams()", 403);
    if (!_outputStream) {
        reportError(String("Could not create stream for playback"));
        return;
    }
    if (pa_stream_connect_playback(_outputStream, nullptr, &_bufferAttributes, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr)
        != 0) {
        reportError(String("Could not connect stream for playback"));
        return;
    }
    pa_stream_set_state_callback(_outputStream, onStreamStateChanged, this);
    pa_stream_set_write_callback(_outputStream, onStreamWrite, this);
    pa_stream_set_latency_update_callback(_outputStream, onLatencyUpdate, this);
    pa_stream_set_buffer_attr_callback(_outputStream, onLatencyUpdate, this);
}

void PulseThread::releaseStreamAndContext() {
    if (_outputStream) {
        pa_stream_set_state_callback(_outputStream, nullptr, nullptr);
        pa_stream_set_write_callback(_outputStream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(_outputStream, nullptr, nullptr);
        pa_stream_set_buffer_attr_callback(_outputStream, nullptr, nullptr);
        pa_stream_disconnect(_outputStream);
        pa_stream_unref(_outputStream);
        _outputStream = nullptr;
    }
    if (_context) {
        pa_context_set_state_callback(_context, nullptr, nullptr);
        pa_context_disconnect(_context);
        pa_context_unref(_context);
        _context = nullptr;
    }
}

void PulseThread::onContextStateChanged(pa_context* context, void* userData) {
    PulseThread* const thread = static_cast<PulseThread*>(userData);
    thread->guarded([&] { thread->contextStateChanged(context); });
}

void PulseThread::contextStateChanged(pa_context* context) {
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        initStreams();
        break;
    case PA_CONTEXT_FAILED:
        reportError(String("Context failed"));
        break;
    case PA_CONTEXT_TERMINATED:
        reportError(String("Context terminated"));
        break;
    default:
        break;
    }
}

void PulseThread::onStreamStateChanged(pa_stream* stream, void* userData) {
    PulseThread* const thread = static_cast<PulseThread*>(userData);
    thread->guarded([&] { thread->streamStateChanged(stream); });
}

void PulseThread::streamStateChanged(pa_stream* stream) {
    if (!_outputStream)
        return;
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        releaseOperation(pa_stream_update_timing_info(stream, onTimingInfoUpdated, this));
        break;
    case PA_STREAM_FAILED:
        reportError(String("Stream failed"));
        break;
    case PA_STREAM_TERMINATED:
        reportError(String("Stream terminated"));
        break;
    default:
        break;
    }
}

void PulseThread::measureLatency() {
    pa_usec_t microseconds = 0;
    int negative = 0;
    if (pa_stream_get_latency(_outputStream, &microseconds, &negative) != 0)
        microseconds = 0;
    if (_processor)
        _processor->setLatency(latencyFrames(microseconds, _sampleRate));
}

void PulseThread::onLatencyUpdate(pa_stream*, void* userData) {
    PulseThread* const thread = static_cast<PulseThread*>(userData);
    thread->guarded([&] {
        if (thread->_outputStream)
            thread->measureLatency();
    });
}

void PulseThread::onTimingInfoUpdated(pa_stream*, int, void* userData) {
    PulseThread* const thread = static_cast<PulseThread*>(userData);
    thread->guarded([&] {
        if (!thread->_outputStream)
            return;
        thread->measureLatency();
        if (!thread->_openHandshakeDone)
            thread->endOpenHandshake(String::EMPTY);
    });
}

void PulseThread::onStreamWrite(pa_stream*, size_t bytes, void* userData) {
    PulseThread* const thread = static_cast<PulseThread*>(userData);
    // The engine cycle runs in here: what it throws ends the loop and reaches the host.
    thread->guarded([&] { thread->writeRequested(bytes); });
}

template <class Work>
void PulseThread::guarded(Work&& work) noexcept {
    // An exception that unwinds through the library's C frames ends the process.
    try {
        work();
    } catch (...) {
        reportError(currentExceptionText());
    }
}

void PulseThread::writeRequested(size_t bytes) {
    // A loop that failed ends after this turn of the main loop, but the library may still hand it
    // write requests that arrived together: none of them may run the engine again.
    if (!_errorText.isEmpty())
        return;
    if (!_started) {
        writeSilence(bytes);
        return;
    }
    size_t const blockBytes = size_t(_blockSize) * BYTES_PER_FRAME;
    while (bytes > 0 && _outputBytesNotWrittenFromLastBlock > 0) {
        size_t const amountToWrite = std::min(bytes, _outputBytesNotWrittenFromLastBlock);
        if (!writeFromBlock(_outputSamplesNotWrittenFromLastBlockOffset, amountToWrite,
                            "pa_stream_write(_outputStream, _outputSamples + "
                            "_outputSamplesNotWrittenFromLastBlockOffset, amountToWrite, nullptr, 0, "
                            "PA_SEEK_RELATIVE) failed: "))
            return;
        _outputSamplesNotWrittenFromLastBlockOffset += amountToWrite;
        _outputBytesNotWrittenFromLastBlock -= amountToWrite;
        bytes -= amountToWrite;
    }
    while (bytes >= blockBytes) {
        renderBlock();
        if (!writeFromBlock(0, blockBytes,
                            "pa_stream_write(_outputStream, _outputSamples, blockSizeInBytes, nullptr, 0, "
                            "PA_SEEK_RELATIVE) failed: "))
            return;
        bytes -= blockBytes;
    }
    if (bytes > 0) {
        renderBlock();
        if (!writeFromBlock(0, bytes,
                            "pa_stream_write(_outputStream, _outputSamples, amountLeftToWrite, nullptr, 0, "
                            "PA_SEEK_RELATIVE) failed: "))
            return;
        _outputSamplesNotWrittenFromLastBlockOffset = bytes;
        _outputBytesNotWrittenFromLastBlock = blockBytes - bytes;
    }
}

bool PulseThread::writeSilence(size_t bytes) {
    while (bytes > 0) {
        void* buffer = nullptr;
        size_t bufferSize = bytes;
        if (pa_stream_begin_write(_outputStream, &buffer, &bufferSize) != 0 || !buffer) {
            _errorText = String(StringBuilder("pa_stream_begin_write(_outputStream, &buffer, &bufferSize) failed: ")
                                + pa_strerror(pa_context_errno(_context)));
            return false;
        }
        size_t const bytesToWrite = std::min(bytes, bufferSize);
        std::memset(buffer, 0, bytesToWrite);
        if (pa_stream_write(_outputStream, buffer, bytesToWrite, nullptr, 0, PA_SEEK_RELATIVE) != 0) {
            _errorText = String(
                StringBuilder("pa_stream_write(_outputStream, buffer, bytesToWrite, nullptr, 0, PA_SEEK_RELATIVE) "
                              "failed: ")
                + pa_strerror(pa_context_errno(_context)));
            return false;
        }
        bytes -= bytesToWrite;
    }
    return true;
}

bool PulseThread::writeFromBlock(size_t offset, size_t bytes, char const* callText) {
    char const* const start = reinterpret_cast<char const*>(_outputSamples) + offset;
    if (pa_stream_write(_outputStream, start, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0) {
        _onlySilenceQueued = false;
        return true;
    }
    _errorText = String(StringBuilder(callText) + pa_strerror(pa_context_errno(_context)));
    return false;
}

void PulseThread::renderBlock() {
    silenceAction();
    if (_processor)  // a device that let go of its loop gets no more cycles: the block stays silent
        _processor->process();
}

}  // namespace zul::preferences
