#pragma once

#include "PulseAudioProcessor.h"

#include "base/core/Semaphore.h"
#include "base/core/String.h"
#include "base/core/Thread.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace zul::preferences {

// The PulseAudio main loop of one device on a thread of its own: a context on the default
// server, one stereo float playback stream sized in engine blocks, and one engine cycle per block
// in the write callback. Other threads never call the library: they pause the loop and queue an
// action on it.
//
// Threads: the loop thread ("PulseAudio") runs run(), every library callback, every action and,
// through the processor, the engine cycle. Host threads call the constructor, waitForOpenResult,
// runInMainLoop, detachProcessorAndQuit and hasRunEnded, and the destructor once the loop has
// ended (joined, or last released by the loop thread itself).
//
// Guards: the loop thread holds _loopMutex at all times but while it waits on _resumeCondition;
// a host thread takes it in withLoopPaused and, once the loop has handed it the pause
// (_pauseGranted, set by the loop and cleared by that host thread, both under the mutex), may
// touch the loop's fields, as the loop is paused. So _quit, _processor, _queuedActions,
// _loopEnded, _context, _loopApi, the stream, the rest-of-block fields, _outputSamples, _started,
// _onlySilenceQueued and _errorText belong to the loop thread, and to a host thread only inside
// withLoopPaused. _pauseRequests and _mainLoop are atomics read by both; _polledSincePause is the
// loop thread's. _openResult and _openHandshakeDone are written by the loop thread before it posts
// _openSemaphore (and sets the atomic _openResultPublished), and read by the host thread after
// acquiring it. _blockSize and _sampleRate are set at construction; _sampleSpec, _channelMap and
// _bufferAttributes are the loop thread's. _runEnded is the loop thread's last write, read by
// whoever waits for it to end.
class PulseThread : public base::core::Thread {
public:
    using Action = void (PulseThread::*)();

    // processor: the device's interface, not owned; the device outlives the loop or detaches itself
    // first (detachProcessorAndQuit).
    PulseThread(int64_t blockSize, int32_t sampleRate, PulseAudioProcessor* processor);
    ~PulseThread() override;

    void run() override;

    // Blocks until the open result is known, for at most that long: nothing when it is not known by
    // then. The error text is empty when the stream plays.
    std::optional<base::core::String> waitForOpenResult(double boundSeconds);

    // Runs the action on the loop during its next iteration; false when the loop has already
    // ended and nothing was queued.
    bool runInMainLoop(Action action);
    // Clears the processor while the loop is paused (from then on the loop plays silence and never
    // calls it again) and queues the quit action.
    void detachProcessorAndQuit();

    void quitAction() { _quit = true; }
    void startAction();
    void stopAction();
    // Zeroes the output block: what is left of the last block is then played as silence.
    void silenceAction();

    // The block the engine fills; only the loop thread writes it.
    float* getOutputSamples() { return _outputSamples; }

    // The loop thread is past its last use of this object's loop: a join returns at once.
    bool hasRunEnded() const { return _runEnded.load(); }

private:
    template <class WhilePaused>
    bool withLoopPaused(WhilePaused&& whilePaused);
    // Runs a callback's work so that nothing it throws unwinds through the library: the exception
    // becomes the loop's error.
    template <class Work>
    void guarded(Work&& work) noexcept;

    void endOpenHandshake(base::core::String const& errorText);
    // The loop ends on its error: it is the open's, or the device's, which is told of it.
    void endWithError();
    // Hands the paused loop to one host thread and waits until its action is done.
    void serveOnePause(std::unique_lock<std::mutex>& lock);
    void reportError(base::core::String const& text);
    // Under the loop mutex, while the loop is paused.
    void queueAction(Action action);
    bool createLoopAndContext(pa_proplist* properties);
    void contextStateChanged(pa_context* context);
    void streamStateChanged(pa_stream* stream);
    void initStreams();
    void writeRequested(size_t bytes);
    bool writeSilence(size_t bytes);
    bool writeFromBlock(size_t offset, size_t bytes, char const* callText);
    void renderBlock();
    void measureLatency();
    void releaseStreamAndContext();

    static void onContextStateChanged(pa_context* context, void* thread);
    static void onStreamStateChanged(pa_stream* stream, void* thread);
    static void onStreamWrite(pa_stream* stream, size_t bytes, void* thread);
    static void onLatencyUpdate(pa_stream* stream, void* thread);
    static void onTimingInfoUpdated(pa_stream* stream, int success, void* thread);
    static void onQueuedAction(pa_mainloop_api* api, void* thread);
    static int pollUnlessPauseRequested(pollfd* descriptors, unsigned long count, int timeout, void* thread);

    std::mutex _loopMutex;
    std::condition_variable _resumeCondition;
    // Host threads wait on it for the loop to hand them a pause.
    std::condition_variable _pauseGrantedCondition;
    base::core::Semaphore _openSemaphore;
    pa_context* _context;
    pa_mainloop_api* _loopApi;
    std::atomic<pa_mainloop*> _mainLoop;
    bool _quit;
    // Host threads waiting for the loop to pause.
    std::atomic<int> _pauseRequests;
    int64_t _blockSize;
    int32_t _sampleRate;
    PulseAudioProcessor* _processor;
    pa_stream* _outputStream;
    float* _outputSamples;
    size_t _outputSamplesNotWrittenFromLastBlockOffset;
    size_t _outputBytesNotWrittenFromLastBlock;
    pa_sample_spec _sampleSpec;
    pa_channel_map _channelMap;
    pa_buffer_attr _bufferAttributes;
    bool _started;
    // The stream has been given nothing but the zeros of the open, not yet started stream.
    bool _onlySilenceQueued;
    base::core::String _errorText;
    bool _openHandshakeDone;
    // What doOpen reports: written once, before the open semaphore is posted.
    base::core::String _openResult;
    std::atomic<bool> _openResultPublished;
    // Set under the loop mutex when the loop has ended: nothing may be queued on it any more.
    bool _loopEnded;
    // What host threads queued on the loop, oldest first; touched only under the loop mutex.
    std::deque<Action> _queuedActions;
    // The loop is paused for one host thread, which has not finished its action yet.
    bool _pauseGranted;
    // The loop has polled its descriptors since it last paused: only then does it pause again.
    bool _polledSincePause;
    std::atomic<bool> _runEnded;
};

}  // namespace zul::preferences
