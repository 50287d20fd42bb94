#pragma once

#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "base/core/Thread.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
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
// Threads: the device's host threads construct it (start), call requestStop, requestSilence,
// takeSilenceRequest and hasEnded, and join it; run and everything it calls run on the thread
// itself. Fields: mDevice, mDeviceReference, the wake-up descriptor, the silent period and the
// stall limit are set before the thread starts and only read afterwards (mDeviceReference is
// dropped by the thread as it ends); mStopRequested, mSilenceRequested and mEnded are atomics
// shared by both sides; mChannelPointers and mLastProgressNs belong to the thread alone. The
// device fields the thread uses (PCMs, staging buffers, formats, needs-start flags, approximate
// timing) are changed by host threads only while no thread runs: every operation that changes
// them stops and joins the thread first.
class AlsaThread : public base::core::Thread {
public:
    // Holds a counted reference to device until the body has run.
    explicit AlsaThread(AlsaIoDevice* device);
    ~AlsaThread() override;

    void run() override;

    // Set by a host thread that wants the thread to end; read at the top of every turn, inside
    // the read and write loops and before every recovery. It also ends any wait for a PCM at once.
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

private:
    void runMapped();
    void runReadWrite();
    void endOnFailure(base::core::String const& message);
    // True when a period can be moved in that direction.
    bool waitForPcm(snd_pcm_t* pcm, bool& needsStart);
    // Waits until the PCM has news, a stop is asked for, or the stall limit is reached since the
    // last period moved; the last is a failure.
    void waitForPcmEvent(snd_pcm_t* pcm);
    void noteProgress();
    enum class Transfer { READ, WRITE };
    bool prepareForTransfer(snd_pcm_t* pcm, Transfer transfer);
    void readInput();
    void writeOutput();
    void processBlock();

    AlsaIoDevice* mDevice;
    base::core::SmartPtr<AlsaIoDevice> mDeviceReference;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mSilenceRequested{false};
    std::atomic<bool> mEnded{false};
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
};

}  // namespace zul::preferences
