#pragma once

#include "base/core/SmartPtr.h"
#include "base/core/Thread.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <vector>

namespace zul::preferences {

class AlsaIoDevice;

// The audio thread of a started ALSA device ("AlsaPcm"): one engine cycle per period, moving the
// period between the PCMs and the engine, either in the mapped ring buffers or through the
// device's staging buffers with read and write calls. It recovers the PCMs from underruns,
// overruns and suspends; any other failure ends it and is reported to the host.
class AlsaThread : public base::core::Thread {
public:
    // Holds a counted reference to device until the body has run.
    explicit AlsaThread(AlsaIoDevice* device);
    ~AlsaThread() override;

    void run() override;

    // Set by a host thread that wants the thread to end; read at the top of every turn, inside
    // the read and write loops and before every recovery.
    void requestStop() { mStopRequested.store(true, std::memory_order_release); }
    bool isStopRequested() const { return mStopRequested.load(std::memory_order_acquire); }
    // True once the body has done its last work on the device's PCMs (after a failure, before the
    // host is told of it); the thread may still be finishing and is to be joined.
    bool hasEnded() const { return mEnded.load(std::memory_order_acquire); }

private:
    void runMapped();
    void runReadWrite();
    // True when a period can be moved in that direction.
    bool waitForPcm(snd_pcm_t* pcm, bool& needsStart);
    enum class Transfer { READ, WRITE };
    bool prepareForTransfer(snd_pcm_t* pcm, Transfer transfer);
    void readInput();
    void writeOutput();
    void processBlock();

    AlsaIoDevice* mDevice;
    base::core::SmartPtr<AlsaIoDevice> mDeviceReference;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mEnded{false};
    // The per-channel positions a non-interleaved read or write hands to alsa-lib, one entry for
    // every channel of the wider direction; made once, so that no turn allocates.
    std::vector<void*> mChannelPointers;
};

}  // namespace zul::preferences
