#pragma once

#include "AlsaHandles.h"

#include "base/core/String.h"
#include "base/core/Thread.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zul::preferences {

class AlsaIoDevice;

// The audio thread of a started ALSA device ("AlsaPcm"): one engine cycle per period, moving the
// period between the PCMs and the engine, either in the mapped ring buffers or through the
// device's staging buffers with non-blocking read and write calls. It recovers the PCMs from
// underruns, overruns and suspends; any other failure, an exception of any kind out of the engine
// cycle, and a PCM that moves no period for a whole buffer's time (a second at least) end it and
// are reported to the host once.
//
// Lifetime: the thread holds no counted reference to its device. The device stops and joins it
// before it lets go of what the thread uses (stop, close, abort, doOpen, and its destructor, which
// runs on the host's last release), so the host's last release ends the thread. Only a call to
// the PCM's peer that does not return (alsa-lib's pulse PCM over a server that does not answer)
// may keep a stop waiting: after a bound the device lets such a thread go (letGoInPeerCall) and
// hands it the PCMs; the thread, once the call returns, closes them and ends without touching the
// device again.
//
// Threads: the device's host threads construct it (start), call requestStop, requestSilence,
// takeSilenceRequest, hasEnded, waitForRunEnd and letGoInPeerCall, and join it; run and
// everything it calls run on the thread itself. Fields: mDevice, the wake-up descriptor, the
// silent period and the stall limit are set before the thread starts and only read afterwards;
// mStopRequested, mSilenceRequested, mEnded and mPeerCall are atomics shared by both sides (the
// PCMs in mHandedOver are written before mPeerCall becomes LET_GO and read after it);
// mRunEnded is guarded by mRunEndLock; mChannelPointers and mLastProgressNs belong to the thread
// alone, and so does mStoppedOnThisThread. The device fields the thread uses (PCMs, staging
// buffers, formats, needs-start flags, approximate timing) are changed by host threads only while
// no thread runs on them: every operation that changes them stops and joins the thread, or lets it
// go, first. The engine may change them inside its cycle, on the thread itself, which then ends
// after that cycle without touching them again.
class AlsaThread : public base::core::Thread {
public:
    // device: not owned; it outlives the thread's work on it (see above).
    explicit AlsaThread(AlsaIoDevice* device);
    ~AlsaThread() override;

    void run() override;

    // Set by a host thread that wants the thread to end (or by the engine cycle on the thread
    // itself); read at the top of every turn, inside the read and write loops and before every
    // recovery. It also ends any wait for a PCM at once.
    void requestStop();
    bool isStopRequested() const { return mStopRequested.load(std::memory_order_acquire); }
    // True once the body has done its last work on the device's PCMs (after a failure, before the
    // host is told of it); the thread may still be finishing and is to be joined.
    bool hasEnded() const { return mEnded.load(std::memory_order_acquire); }
    // The host's silenceOutput while the thread runs: done by the thread at the top of its next
    // turn, so that the pending playback is never written from two threads at once.
    void requestSilence() { mSilenceRequested.store(true, std::memory_order_release); }
    // A request the thread did not get to before it ended; true at most once.
    bool takeSilenceRequest() { return mSilenceRequested.exchange(false, std::memory_order_acq_rel); }
    // True once the body has returned (or is about to); the thread is then to be joined.
    bool hasRunEnded() const;
    // Waits for the body to return, at most for timeout; true when it has.
    bool waitForRunEnd(std::chrono::milliseconds timeout) const;
    // If the thread is inside a call to a PCM's peer right now: takes both PCMs over from the
    // device (the thread closes them once the call returns) and true. The thread then ends
    // without touching the device again. Otherwise false, and the handles stay as they are.
    bool letGoInPeerCall(PcmHandle& capture, PcmHandle& playback);

private:
    void runMapped();
    void runReadWrite();
    void endOnFailure(base::core::String const& message);
    // True when a period can be moved in that direction.
    bool waitForPcm(snd_pcm_t* pcm, bool& needsStart);
    // Waits until the PCM has news, a stop is asked for, or the stall limit is reached since the
    // last period moved; the last is a failure. True when the PCM failed and was recovered.
    bool waitForPcmEvent(snd_pcm_t* pcm);
    void recoverMappedFailures();
    void noteProgress();
    enum class Transfer { READ, WRITE };
    bool prepareForTransfer(snd_pcm_t* pcm, Transfer transfer);
    void readInput();
    void writeOutput();
    void processBlock();
    // snd_pcm_recover, while no stop is asked for; 0 when skipped.
    int recover(snd_pcm_t* pcm, int error);
    // A call into alsa-lib that may wait for the PCM's peer for as long as that does not answer
    // (start, prepare, recover, delay): the device may let the thread go meanwhile, and then the
    // call's return throws LetGo instead, before the thread touches the device again.
    template <class Call>
    auto callPeer(Call&& call) -> decltype(call());
    struct LetGo {};
    void closeHandedOverPcms();
    void markRunEnded();

    AlsaIoDevice* mDevice;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mSilenceRequested{false};
    std::atomic<bool> mEnded{false};
    // The stop was asked for on the thread itself: the engine stopped, closed, aborted or reopened
    // the device inside its cycle, and the PCMs are no longer this thread's to move. The thread's
    // alone.
    bool mStoppedOnThisThread = false;
    // An eventfd polled beside the PCM's descriptors; requestStop makes it readable.
    int mWakeUp;
    // The per-channel positions a non-interleaved read or write hands to alsa-lib, one entry for
    // every channel of the wider direction; made once, so that no turn allocates.
    std::vector<void*> mChannelPointers;
    // One period of playback silence, written ahead of the first period of a starting
    // read/write stream (non-interleaved: one plane per channel, with its pointers).
    std::vector<unsigned char> mSilence;
    std::vector<void*> mSilencePlanes;
    int64_t mStallLimitNs;
    int64_t mLastProgressNs = 0;
    enum PeerCall : int { NO_PEER_CALL, IN_PEER_CALL, LETTING_GO, LET_GO };
    std::atomic<int> mPeerCall{NO_PEER_CALL};
    snd_pcm_t* mHandedOver[2] = {nullptr, nullptr};
    mutable std::mutex mRunEndLock;
    mutable std::condition_variable mRunEndSignal;
    bool mRunEnded = false;
};

}  // namespace zul::preferences
