#include "AlsaThread.h"

#include "AlsaAccess.h"
#include "AlsaErrors.h"
#include "AlsaIoDevice.h"

#include "base/core/IOException.h"
#include "base/core/SmartPtr.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"

#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <utility>

namespace zul::preferences {

using base::core::IOException;
using base::core::SmartPtr;
using base::core::String;
using base::core::StringBuilder;

namespace {

constexpr base::core::Thread::ThreadPriority AUDIO_PRIORITY = base::core::Thread::ThreadPriority(1);

// SIGALRM must neither end the process nor restart a call it interrupts.
void onAlarmSignal(int) {}

void installAlarmHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onAlarmSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGALRM, &action, nullptr);
}

[[noreturn]] void throwFailed(char const* what, int code) { throw IOException(alsaErrorText(String(what), code)); }

constexpr int64_t SECOND_NS = 1000000000;
// A PCM may move no period for this long at least before it counts as stalled: hardware that
// runs never pauses for that long, and a loaded machine is not taken for a dead PCM.
constexpr int64_t SHORTEST_STALL_LIMIT_NS = SECOND_NS;
// Descriptors of one PCM that a wait polls; alsa-lib's chains need one or two.
constexpr int MAX_POLL_DESCRIPTORS = 16;

int64_t monotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * SECOND_NS + now.tv_nsec;
}

void setNonBlocking(snd_pcm_t* pcm) {
    int const err = snd_pcm_nonblock(pcm, 1);
    if (err < 0)
        throwAlsaCallFailed("snd_pcm_nonblock", err);
}

int newWakeUp() {
    int const fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        throw IOException(StringBuilder() + "ALSA: error: eventfd: " + base::core::getSystemError());
    return fd;
}

// A whole buffer's time of the longer buffer, or the shortest limit.
int64_t stallLimitNs(snd_pcm_uframes_t longestBuffer, int32_t rate) {
    int64_t const bufferNs = rate > 0 ? int64_t(longestBuffer) * SECOND_NS / rate : 0;
    return std::max(bufferNs, SHORTEST_STALL_LIMIT_NS);
}

}  // namespace

AlsaThread::AlsaThread(AlsaIoDevice* device)
    : base::core::Thread(String("AlsaPcm"), AUDIO_PRIORITY), mDevice(device),
      mWakeUp(newWakeUp()), mChannelPointers(std::max(device->mCaptureChannels, device->mPlaybackChannels)),
      mStallLimitNs(stallLimitNs(std::max(device->mCaptureChannels > 0 ? device->mCaptureBufferSize : 0,
                                          device->mPlaybackChannels > 0 ? device->mPlaybackBufferSize : 0),
                                 device->mSampleRate)) {
    if (device->mPlaybackChannels > 0 && isReadWriteAccess(device->mPlaybackAccess)) {
        std::size_t const planeBytes = std::size_t(device->mPlaybackBytesPerSample) * device->mPeriodSize;
        mSilence.resize(planeBytes * device->mPlaybackChannels);
        snd_pcm_format_set_silence(device->mPlaybackFormat, mSilence.data(),
                                   device->mPlaybackChannels * unsigned(device->mPeriodSize));
        for (uint32_t c = 0; c < device->mPlaybackChannels; ++c)
            mSilencePlanes.push_back(mSilence.data() + c * planeBytes);
    }
}

AlsaThread::~AlsaThread() { ::close(mWakeUp); }

void AlsaThread::requestStop() {
    if (isThisThreadActive())
        mStoppedOnThisThread = true;
    mStopRequested.store(true, std::memory_order_release);
    uint64_t const one = 1;
    // The descriptor stays readable from here on: every later wait of the thread returns at once.
    while (::write(mWakeUp, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool AlsaThread::hasRunEnded() const {
    std::lock_guard<std::mutex> const hold(mRunEndLock);
    return mRunEnded;
}

bool AlsaThread::waitForRunEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(mRunEndLock);
    return mRunEndSignal.wait_for(hold, timeout, [this] { return mRunEnded; });
}

void AlsaThread::markRunEnded() {
    std::lock_guard<std::mutex> const hold(mRunEndLock);
    mRunEnded = true;
    mRunEndSignal.notify_all();
}

bool AlsaThread::letGoInPeerCall(PcmHandle& capture, PcmHandle& playback) {
    int expected = IN_PEER_CALL;
    if (!mPeerCall.compare_exchange_strong(expected, LETTING_GO, std::memory_order_acq_rel))
        return false;
    mHandedOver[0] = capture.release();
    mHandedOver[1] = playback.release();
    mPeerCall.store(LET_GO, std::memory_order_release);
    return true;
}

template <class Call>
auto AlsaThread::callPeer(Call&& call) -> decltype(call()) {
    mPeerCall.store(IN_PEER_CALL, std::memory_order_release);
    auto const result = call();
    int expected = IN_PEER_CALL;
    if (!mPeerCall.compare_exchange_strong(expected, NO_PEER_CALL, std::memory_order_acq_rel))
        throw LetGo();
    return result;
}

// The device let the thread go while it waited for a peer: the PCMs are the thread's now.
void AlsaThread::closeHandedOverPcms() {
    while (mPeerCall.load(std::memory_order_acquire) != LET_GO)
        sched_yield();  // the device is handing them over this very moment
    for (snd_pcm_t* pcm : mHandedOver)
        if (pcm)
            snd_pcm_close(pcm);
}

int AlsaThread::recover(snd_pcm_t* pcm, int error) {
    if (isStopRequested())
        return 0;
    return callPeer([&] { return snd_pcm_recover(pcm, error, 0); });
}

void AlsaThread::run() {
    SmartPtr<AlsaThread> self(this);
    installAlarmHandler();
    mLastProgressNs = monotonicNs();
    // No exception may leave the thread: the engine cycle's are reported as the thread's own.
    try {
        AlsaIoDevice& device = *mDevice;
        bool const captureUsed = device.mCaptureChannels > 0;
        bool const playbackUsed = device.mPlaybackChannels > 0;
        // Only a device that never opened uses neither direction: with no PCM to wait on, either
        // loop would run the engine without pause.
        if (!captureUsed && !playbackUsed)
            throw IOException(String("ALSA PCM is closed"));
        if ((!captureUsed || isMappedAccess(device.mCaptureAccess)) && (!playbackUsed || isMappedAccess(device.mPlaybackAccess)))
            runMapped();
        else if ((!captureUsed || isReadWriteAccess(device.mCaptureAccess)) &&
                 (!playbackUsed || isReadWriteAccess(device.mPlaybackAccess)))
            runReadWrite();
        else
            throw IOException(String("No I/O method selected for ALSA"));
    } catch (LetGo const&) {
        // The device may be gone already: nothing of it is touched from here on.
        closeHandedOverPcms();
        mEnded.store(true, std::memory_order_release);
        markRunEnded();
        return;
    } catch (base::core::Exception const& failure) {
        endOnFailure(failure.getMessage());
    } catch (std::exception const& failure) {
        endOnFailure(String(failure.what()));
    } catch (...) {
        endOnFailure(String("Unknown exception on the ALSA audio thread"));
    }
    mEnded.store(true, std::memory_order_release);
    markRunEnded();
}

void AlsaThread::endOnFailure(String const& message) {
    logError(message);
    mDevice->closePcms();
    // A host that starts the device again on hearing of this gets a new thread.
    mEnded.store(true, std::memory_order_release);
    mDevice->audioThreadDied(message, false, engine::IoDevice::CloseMode(0));
}

void AlsaThread::noteProgress() { mLastProgressNs = monotonicNs(); }

void AlsaThread::runMapped() {
    AlsaIoDevice& device = *mDevice;
    while (!isStopRequested()) {
        if (takeSilenceRequest())
            device.silencePendingOutput();
        bool ready = true;
        while (device.mCaptureChannels > 0 && !(ready = waitForPcm(requirePcm(device.mCapturePcm), device.mCaptureNeedsStart)))
            if (isStopRequested())
                break;
        if (ready && device.mPlaybackChannels > 0)
            while (!(ready = waitForPcm(requirePcm(device.mPlaybackPcm), device.mPlaybackNeedsStart)))
                if (isStopRequested())
                    break;
        if (!ready)
            continue;  // stopping: a PCM that is not ready would keep the host waiting
        noteProgress();

        if (device.mPlaybackChannels > 0) {
            snd_pcm_t* const playback = requirePcm(device.mPlaybackPcm);
            snd_pcm_uframes_t remaining = device.mPeriodSize;
            while (remaining > 0) {
                if (snd_pcm_avail_update(playback) < 0)
                    break;
                snd_pcm_channel_area_t const* areas = nullptr;
                snd_pcm_uframes_t offset = 0;
                snd_pcm_uframes_t frames = remaining;
                if (snd_pcm_mmap_begin(playback, &areas, &offset, &frames) < 0 || frames == 0)
                    break;
                snd_pcm_areas_silence(areas, offset, device.mPlaybackChannels, frames, device.mPlaybackFormat);
                remaining -= frames;
            }
        }

        processBlock();
        if (mStoppedOnThisThread)
            return;
        recoverMappedFailures();

        snd_pcm_t* const directions[] = {device.mCaptureChannels > 0 ? requirePcm(device.mCapturePcm) : nullptr,
                                         device.mPlaybackChannels > 0 ? requirePcm(device.mPlaybackPcm) : nullptr};
        for (snd_pcm_t* pcm : directions) {
            if (!pcm)
                continue;
            snd_pcm_uframes_t remaining = device.mPeriodSize;
            while (remaining > 0) {
                if (snd_pcm_avail_update(pcm) < 0)
                    break;
                snd_pcm_channel_area_t const* areas = nullptr;
                snd_pcm_uframes_t offset = 0;
                snd_pcm_uframes_t frames = remaining;
                if (snd_pcm_mmap_begin(pcm, &areas, &offset, &frames) < 0)
                    break;
                snd_pcm_sframes_t const committed = snd_pcm_mmap_commit(pcm, offset, frames);
                if (committed <= 0)
                    break;
                remaining -= snd_pcm_uframes_t(committed) < remaining ? snd_pcm_uframes_t(committed) : remaining;
            }
        }
    }
}

void AlsaThread::runReadWrite() {
    AlsaIoDevice& device = *mDevice;
    // Transfers that cannot go on return at once, and the thread waits for the PCM beside its
    // wake-up: a PCM that stops taking data never keeps a stop waiting.
    if (device.mCaptureChannels > 0)
        setNonBlocking(requirePcm(device.mCapturePcm));
    if (device.mPlaybackChannels > 0)
        setNonBlocking(requirePcm(device.mPlaybackPcm));
    while (!isStopRequested()) {
        if (takeSilenceRequest())
            device.silencePendingOutput();
        readInput();
        // A read cut short by a stop leaves an incomplete period: the engine must not take it.
        if (isStopRequested())
            break;
        if (device.mPlaybackChannels > 0 && device.mPlaybackStaging)
            snd_pcm_format_set_silence(device.mPlaybackFormat, device.mPlaybackStaging.get(),
                                       device.mPlaybackChannels * unsigned(device.mPeriodSize));
        processBlock();
        if (mStoppedOnThisThread)
            return;
        writeOutput();
    }
}

// The engine cycle leaves a failed mapped transfer to the thread: a recovery may wait for the
// PCM's peer, and only out here can a stop let the thread go meanwhile.
void AlsaThread::recoverMappedFailures() {
    AlsaIoDevice& device = *mDevice;
    struct Direction {
        PcmHandle const& pcm;
        int& failure;
        bool& needsStart;
    } const directions[] = {{device.mCapturePcm, device.mCaptureMappedFailure, device.mCaptureNeedsStart},
                            {device.mPlaybackPcm, device.mPlaybackMappedFailure, device.mPlaybackNeedsStart}};
    for (Direction const& direction : directions) {
        int const failure = std::exchange(direction.failure, 0);
        if (failure == 0)
            continue;
        if (recover(requirePcm(direction.pcm), failure) < 0)
            throwAlsaCallFailed("snd_pcm_mmap_begin", failure);
        // A recovery leaves the stream prepared (unless it resumed): the next wait must start it.
        direction.needsStart = true;
    }
}

bool AlsaThread::waitForPcm(snd_pcm_t* pcm, bool& needsStart) {
    AlsaIoDevice& device = *mDevice;
    snd_pcm_state_t const state = snd_pcm_state(pcm);
    if (state == SND_PCM_STATE_SUSPENDED) {
        int const err = recover(pcm, -ESTRPIPE);
        if (err < 0)
            throwFailed("SUSPEND recovery failed", err);
        // Hardware that cannot resume is prepared instead, and a prepared mapped stream starts
        // only when told to; a resumed one runs already and is left alone below.
        needsStart = true;
    } else if (state == SND_PCM_STATE_XRUN) {
        int const err = recover(pcm, -EPIPE);
        if (err < 0)
            throwFailed("XRUN recovery failed", err);
        needsStart = true;
    }
    // snd_pcm_avail brings the pointer up to date with the hardware first: on some chains (plug
    // over pulse) snd_pcm_avail_update alone stays 0 while the stream runs.
    snd_pcm_sframes_t const avail = snd_pcm_avail(pcm);
    if (avail < 0) {
        int const err = recover(pcm, int(avail));
        if (err < 0)
            throwFailed("avail update failed", err);
        // The PCM was just recovered: the next wait starts it and looks again.
        needsStart = true;
        return false;
    }
    if (snd_pcm_uframes_t(avail) >= device.mPeriodSize)
        return true;
    if (needsStart) {
        needsStart = false;
        // A recovery that resumed a suspended stream leaves it running: starting it again would
        // fail and end the thread.
        if (snd_pcm_state(pcm) != SND_PCM_STATE_PREPARED)
            return false;
        int const err = callPeer([&] { return snd_pcm_start(pcm); });
        if (err < 0)
            throwFailed("start error", err);
        return false;
    }
    if (waitForPcmEvent(pcm))
        needsStart = true;
    return false;
}

bool AlsaThread::waitForPcmEvent(snd_pcm_t* pcm) {
    // A stopping thread is no stalled one: its caller sees the stop and ends the turn.
    if (isStopRequested())
        return false;
    int64_t const left = mLastProgressNs + mStallLimitNs - monotonicNs();
    if (left <= 0)
        throw IOException(StringBuilder() + "ALSA: error: the PCM moved no period for " +
                          int(mStallLimitNs / 1000000) + " ms");
    pollfd descriptors[MAX_POLL_DESCRIPTORS + 1];
    int const count = snd_pcm_poll_descriptors(pcm, descriptors, MAX_POLL_DESCRIPTORS);
    if (count < 0)
        throwFailed("snd_pcm_poll_descriptors", count);
    descriptors[count] = {mWakeUp, POLLIN, 0};
    int const ready = ::poll(descriptors, nfds_t(count + 1), int(left / 1000000) + 1);
    // Timed out or interrupted: the caller looks at the PCM again. Woken: the stop is seen next.
    if (ready <= 0 || descriptors[count].revents != 0)
        return false;
    unsigned short events = 0;
    int const err = snd_pcm_poll_descriptors_revents(pcm, descriptors, unsigned(count), &events);
    if (err >= 0)
        return false;
    int const recovered = recover(pcm, err);
    if (recovered < 0)
        throwFailed("snd_pcm_wait error", recovered);
    return true;
}

// Brings a read/write PCM to running before its period is moved, at the start and after every
// recovery; true when it was just started. A prepared stream is started here, where a stop can let
// the thread go while the start waits for the PCM's peer, and never by alsa-lib inside a transfer
// (a read starts a prepared capture stream whatever the start threshold).
bool AlsaThread::prepareForTransfer(snd_pcm_t* pcm, Transfer transfer) {
    snd_pcm_state_t state = snd_pcm_state(pcm);
    char const* const failure = transfer == Transfer::READ ? "snd_pcm_read" : "snd_pcm_write";
    if (state == SND_PCM_STATE_XRUN) {
        int const err = recover(pcm, -EPIPE);
        if (err < 0)
            throwAlsaCallFailed(failure, err);
        state = snd_pcm_state(pcm);
    }
    if (state == SND_PCM_STATE_SETUP) {
        int const err = callPeer([&] { return snd_pcm_prepare(pcm); });
        if (err < 0)
            logError(alsaErrorText(String("snd_pcm_prepare"), err));
        state = SND_PCM_STATE_PREPARED;
    }
    switch (state) {
    case SND_PCM_STATE_PREPARED: {
        int const err = callPeer([&] { return snd_pcm_start(pcm); });
        if (err < 0)
            logError(alsaErrorText(String("snd_pcm_start"), err));
        return true;
    }
    case SND_PCM_STATE_RUNNING:
        return false;
    case SND_PCM_STATE_XRUN:
        // Still in the underrun: the recovery was skipped, as the thread is stopping.
        return false;
    default:
        logError(StringBuilder() + (transfer == Transfer::READ ? "alsa input" : "alsa output") +
                 ": unexpected state: " + snd_pcm_state_name(state));
        return false;
    }
}

void AlsaThread::readInput() {
    AlsaIoDevice& device = *mDevice;
    if (device.mCaptureChannels == 0)
        return;
    snd_pcm_t* const pcm = requirePcm(device.mCapturePcm);
    prepareForTransfer(pcm, Transfer::READ);
    snd_pcm_uframes_t const period = device.mPeriodSize;
    std::size_t const sampleBytes = std::size_t(device.mCaptureBytesPerSample);
    snd_pcm_uframes_t done = 0;
    while (done < period) {
        if (isStopRequested())
            return;
        snd_pcm_sframes_t result;
        if (device.mCaptureAccess == SND_PCM_ACCESS_RW_INTERLEAVED) {
            result = snd_pcm_readi(pcm, device.mCaptureStaging.get() + done * sampleBytes * device.mCaptureChannels,
                                   period - done);
        } else {
            void** const channels = mChannelPointers.data();
            for (unsigned c = 0; c < device.mCaptureChannels; ++c)
                channels[c] = device.mCaptureChannelPointers.get()[c] + done * sampleBytes;
            result = snd_pcm_readn(pcm, channels, period - done);
        }
        if (result > 0) {
            done += snd_pcm_uframes_t(result);
            noteProgress();
            continue;
        }
        if (result == 0 || result == -EAGAIN) {
            if (waitForPcmEvent(pcm))
                prepareForTransfer(pcm, Transfer::READ);
            continue;
        }
        int const err = recover(pcm, int(result));
        if (err < 0)
            throwAlsaCallFailed("snd_pcm_read", err);
        prepareForTransfer(pcm, Transfer::READ);
    }
}

void AlsaThread::writeOutput() {
    AlsaIoDevice& device = *mDevice;
    if (device.mPlaybackChannels == 0)
        return;
    snd_pcm_t* const pcm = requirePcm(device.mPlaybackPcm);
    bool const interleaved = device.mPlaybackAccess == SND_PCM_ACCESS_RW_INTERLEAVED;
    snd_pcm_uframes_t const period = device.mPeriodSize;
    std::size_t const sampleBytes = std::size_t(device.mPlaybackBytesPerSample);
    void** const channels = mChannelPointers.data();
    auto write = [&](snd_pcm_uframes_t from) {
        if (interleaved)
            return snd_pcm_writei(pcm, device.mPlaybackStaging.get() + from * sampleBytes * device.mPlaybackChannels,
                                  period - from);
        for (unsigned c = 0; c < device.mPlaybackChannels; ++c)
            channels[c] = device.mPlaybackChannelPointers.get()[c] + from * sampleBytes;
        return snd_pcm_writen(pcm, channels, period - from);
    };
    // A stream that starts here gets a period of silence ahead of the engine's, so that it holds
    // two and no frame is played twice.
    auto const prepare = [&] {
        if (!prepareForTransfer(pcm, Transfer::WRITE))
            return;
        if (interleaved)
            snd_pcm_writei(pcm, mSilence.data(), period);
        else
            snd_pcm_writen(pcm, mSilencePlanes.data(), period);
    };
    prepare();
    snd_pcm_uframes_t done = 0;
    while (done < period) {
        if (isStopRequested())
            return;
        snd_pcm_sframes_t const result = write(done);
        if (result > 0) {
            done += snd_pcm_uframes_t(result);
            noteProgress();
            continue;
        }
        if (result == 0 || result == -EAGAIN) {
            if (waitForPcmEvent(pcm))
                prepare();
            continue;
        }
        int const err = recover(pcm, int(result));
        if (err < 0)
            throwAlsaCallFailed("snd_pcm_write", err);
        prepare();
    }
}

void AlsaThread::processBlock() {
    AlsaIoDevice& device = *mDevice;
    snd_pcm_uframes_t const period = device.mPeriodSize;
    if (!device.mApproximateTiming) {
        snd_pcm_t* const playback = requirePcm(device.mPlaybackPcm);
        snd_pcm_uframes_t avail = 0;
        snd_htimestamp_t stamp{};
        snd_pcm_sframes_t delay = 0;
        int err = snd_pcm_htimestamp(playback, &avail, &stamp);
        if (err == 0)
            err = callPeer([&] { return snd_pcm_delay(playback, &delay); });
        if (err == 0) {
            // A stream that has run dry reports a negative delay: the block is heard right away.
            long const delayNs = delay > 0 ? long(delay) * 1000000000L / device.mSampleRate : 0;
            device.process(unsigned(period), long(stamp.tv_sec) * 1000000000L + stamp.tv_nsec + delayNs);
            return;
        }
        // A stream that is not running yet or any more (one about to be started, or in an underrun
        // after a pause, which the transfer that follows recovers) may have no timestamp: this one
        // block goes without, and the next ones have theirs again.
        if (err == -EPIPE || err == -ESTRPIPE || snd_pcm_state(playback) != SND_PCM_STATE_RUNNING) {
            device.process(unsigned(period), 0);
            return;
        }
        logError(String("ALSA: snd_pcm_htimestamp() or snd_pcm_delay() failed, which is critical for timing "
                        "accuracy. Fallback to approximate timing."));
        device.mApproximateTiming = true;
    }
    device.process(unsigned(period), 0);
}

}  // namespace zul::preferences
