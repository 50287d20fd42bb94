#include "AlsaIoDevice.h"

#include "AlsaAccess.h"
#include "AlsaDeviceEnumeration.h"
#include "AlsaErrors.h"
#include "LingeringThreads.h"
#include "RecordSampleRate.h"

#include "zul/preferences/AudioIoDeviceBase.h"

#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"

#include <chrono>
#include <cstdint>
#include <new>

namespace zul::preferences {

using base::core::IOException;
using base::core::SmartPtr;
using base::core::String;
using base::core::StringBuilder;

namespace {

constexpr snd_pcm_uframes_t DEFAULT_PERIOD_SIZE = 256;
constexpr uint32_t CAPTURE_PERIODS = 4;
constexpr uint32_t PLAYBACK_PERIODS = 2;
// How long a stop waits for an audio thread inside a call to a PCM's peer before it lets it go.
constexpr std::chrono::milliseconds STOP_WAIT(500);

HwParams newHwParams() {
    snd_pcm_hw_params_t* params = nullptr;
    int const err = snd_pcm_hw_params_malloc(&params);
    if (err < 0)
        throwAlsaCallFailed("snd_pcm_hw_params_malloc", err);
    return HwParams(params);
}

SwParams newSwParams() {
    snd_pcm_sw_params_t* params = nullptr;
    int const err = snd_pcm_sw_params_malloc(&params);
    if (err < 0)
        throwAlsaCallFailed("snd_pcm_sw_params_malloc", err);
    return SwParams(params);
}

// The thread holds a reference of its own until it is joined.
void lingerOn(SmartPtr<AlsaThread> const& thread, Lingering lingering) {
    adoptLingeringThread([thread] { return thread->hasRunEnded(); }, [thread] { thread->join(); }, lingering);
}

}  // namespace

snd_pcm_t* requirePcm(PcmHandle const& pcm) {
    if (!pcm)
        throw IOException(String("ALSA PCM is closed"));
    return pcm.get();
}

AlsaIoDevice::AlsaIoDevice(AudioIoDeviceBase* record)
    : mRecord(record), mCaptureHwParams(newHwParams()), mPlaybackHwParams(newHwParams()),
      mCaptureSwParams(newSwParams()), mPlaybackSwParams(newSwParams()), mNameId(record->getNameId()),
      mSecondNameId(record->getSecondNameId()), mSampleRate(truncatedRecordRate(record->getSampleRate())),
      mPeriodSize(record->getBlockSize() == 0 ? DEFAULT_PERIOD_SIZE : snd_pcm_uframes_t(record->getBlockSize())),
      mCapturePeriods(CAPTURE_PERIODS), mPlaybackPeriods(PLAYBACK_PERIODS),
      mCaptureBufferSize(CAPTURE_PERIODS * mPeriodSize), mPlaybackBufferSize(PLAYBACK_PERIODS * mPeriodSize),
      mInputLatency(0), mOutputLatency(0), mCaptureAccess(snd_pcm_access_t(0)), mPlaybackAccess(snd_pcm_access_t(0)),
      mCaptureFormat(SND_PCM_FORMAT_FLOAT_LE), mPlaybackFormat(SND_PCM_FORMAT_FLOAT_LE),
      mCaptureChannels(uint32_t(record->getInputCount())), mPlaybackChannels(uint32_t(record->getOutputCount())),
      mCaptureBytesPerSample(4), mPlaybackBytesPerSample(4), mApproximateTiming(record->hasApproximateTiming()),
      mCaptureNeedsStart(true), mPlaybackNeedsStart(true) {
    logError(String("Alsa Io Device created"));
}

AlsaIoDevice::~AlsaIoDevice() {
    stopAudioThread(false);
    letGoOfThisThread();
    closePcms();
    releaseStagingBuffers();
    logError(String("Alsa Io Device destroyed"));
}

// Whatever ends an open early (an IOException, or memory running out) leaves no PCM open. Nor
// does it leave the staging buffers of an earlier open: the period and formats may have changed
// on the way, and the buffers would no longer hold what they are taken for.
void AlsaIoDevice::doOpen() {
    // The thread of an earlier start works on the PCMs that are about to be closed.
    stopAudioThread(false);
    try {
        openAndConfigure();
    } catch (...) {
        closePcms();
        releaseStagingBuffers();
        throw;
    }
}

void AlsaIoDevice::openAndConfigure() {
    String const path = alsaGetHardwarePathForNameId(mNameId);
    if (path.isEmpty())
        throw IOException(StringBuilder() + "Could not find hardware device for: " + mNameId);

    if (mCaptureChannels > 0) {
        logError(String(" -- Configuring input PCM"));
        configurePcm(mCapturePcm, path, SND_PCM_STREAM_CAPTURE, mCaptureHwParams.get(), mCaptureSwParams.get(),
                     mCaptureChannels, mCaptureAccess, mCaptureFormat, mCapturePeriods, mCaptureBufferSize);
    } else if (mPlaybackChannels == 0) {
        throw IOException(String("Device has no output and no input configured."));
    } else {
        logError(String(" -- No input PCM"));
    }
    if (mPlaybackChannels > 0) {
        logError(String(" -- Configuring output PCM"));
        configurePcm(mPlaybackPcm, path, SND_PCM_STREAM_PLAYBACK, mPlaybackHwParams.get(), mPlaybackSwParams.get(),
                     mPlaybackChannels, mPlaybackAccess, mPlaybackFormat, mPlaybackPeriods, mPlaybackBufferSize);
    } else {
        logError(String(" -- No output PCM"));
        // The timestamps come from the playback PCM: without one every block goes without.
        if (!mApproximateTiming) {
            logInfo(String("ALSA: no output PCM to take timestamps from: the device runs with approximate timing"));
            mApproximateTiming = true;
        }
    }

    // What each direction really got; both must run on the same period.
    snd_pcm_uframes_t capturePeriod = 0;
    snd_pcm_uframes_t playbackPeriod = 0;
    struct Direction {
        uint32_t channels;
        PcmHandle& pcm;
        snd_pcm_hw_params_t* hwParams;
        uint32_t& periods;
        snd_pcm_uframes_t& bufferSize;
        snd_pcm_uframes_t& period;
    };
    Direction directions[] = {
        {mCaptureChannels, mCapturePcm, mCaptureHwParams.get(), mCapturePeriods, mCaptureBufferSize, capturePeriod},
        {mPlaybackChannels, mPlaybackPcm, mPlaybackHwParams.get(), mPlaybackPeriods, mPlaybackBufferSize,
         playbackPeriod},
    };
    for (Direction& direction : directions) {
        if (direction.channels == 0)
            continue;
        snd_pcm_uframes_t bufferSize = 0;
        int err = snd_pcm_get_params(requirePcm(direction.pcm), &bufferSize, &direction.period);
        if (err < 0)
            throwAlsaCallFailed("snd_pcm_get_params", err);
        mPeriodSize = direction.period;
        unsigned periods = 0;
        err = snd_pcm_hw_params_get_periods(direction.hwParams, &periods, nullptr);
        if (err < 0)
            throwAlsaCallFailed("snd_pcm_hw_params_get_periods", err);
        direction.periods = periods == 0 ? 2 : periods;
    }
    if (mCaptureChannels > 0 && mPlaybackChannels > 0 && capturePeriod != playbackPeriod)
        throw IOException(StringBuilder() + "Different values for period_size in input and output: " + capturePeriod +
                          " != " + playbackPeriod);

    logError(StringBuilder() + " -> current period size: " + mPeriodSize + "\n -> current input buffer size: " +
             mCaptureBufferSize + "\n -> current output buffer size: " + mPlaybackBufferSize);

    mCaptureBytesPerSample = snd_pcm_format_physical_width(mCaptureFormat) / 8;
    mPlaybackBytesPerSample = snd_pcm_format_physical_width(mPlaybackFormat) / 8;
    mCaptureNeedsStart = true;
    mPlaybackNeedsStart = true;
    mCaptureMappedFailure = 0;
    mPlaybackMappedFailure = 0;
    mInputLatency = mPeriodSize;
    mOutputLatency = mPeriodSize;
    mRecord->setActiveInputLatency(int32_t(mPeriodSize));
    mRecord->setActiveOutputLatency(int32_t(mPeriodSize));

    releaseStagingBuffers();
    prepareStagingBuffers();
    logInfo(String("open device succeed"));
}

void AlsaIoDevice::prepareStagingBuffers() {
    struct Direction {
        uint32_t channels;
        snd_pcm_access_t access;
        snd_pcm_format_t format;
        int32_t bytesPerSample;
        StagingBuffer& staging;
        ChannelPointers& channelPointers;
    };
    Direction directions[] = {
        {mCaptureChannels, mCaptureAccess, mCaptureFormat, mCaptureBytesPerSample, mCaptureStaging,
         mCaptureChannelPointers},
        {mPlaybackChannels, mPlaybackAccess, mPlaybackFormat, mPlaybackBytesPerSample, mPlaybackStaging,
         mPlaybackChannelPointers},
    };
    for (Direction& direction : directions) {
        if (direction.channels == 0 || !isReadWriteAccess(direction.access))
            continue;
        std::size_t const channelBytes = std::size_t(direction.bytesPerSample) * mPeriodSize;
        direction.staging.reset(static_cast<unsigned char*>(std::malloc(channelBytes * direction.channels)));
        if (!direction.staging)
            throw std::bad_alloc();
        snd_pcm_format_set_silence(direction.format, direction.staging.get(), direction.channels * unsigned(mPeriodSize));
        if (direction.access != SND_PCM_ACCESS_RW_NONINTERLEAVED)
            continue;
        direction.channelPointers.reset(
            static_cast<unsigned char**>(std::malloc(sizeof(unsigned char*) * direction.channels)));
        if (!direction.channelPointers)
            throw std::bad_alloc();
        for (uint32_t channel = 0; channel < direction.channels; ++channel)
            direction.channelPointers.get()[channel] = direction.staging.get() + channel * channelBytes;
    }
}

void AlsaIoDevice::releaseStagingBuffers() {
    mCaptureStaging.reset();
    mCaptureChannelPointers.reset();
    mPlaybackStaging.reset();
    mPlaybackChannelPointers.reset();
}

// Both at once, so that two PCMs whose peer no longer answers keep the caller waiting only once.
void AlsaIoDevice::closePcms() { closePcmsWithinBound({mCapturePcm.release(), mPlaybackPcm.release()}); }

// The thread is stopped and joined before the device lets go of it, so no reference that is
// dropped here frees a running thread. A thread that is still inside a call to a PCM's peer after
// the bound is let go with the PCMs (the device is closed then), and winds down on its own; the
// plug-in stays loaded for it. One that runs this very call (the engine ends its own device inside
// its cycle, or the host does on hearing of a failure) cannot wait for itself: it ends after this
// turn, and the next call from another thread joins it.
void AlsaIoDevice::stopAudioThread(bool skipJoinOnDelete) {
    if (!mAudioThread)
        return;
    SmartPtr<AlsaThread> const thread = mAudioThread;
    if (skipJoinOnDelete)
        thread->mSkipJoinOnDelete = true;
    thread->requestStop();
    if (thread->isThisThreadActive())
        return;
    // A turn ends within about a period; only a call to the peer may take longer.
    while (!thread->waitForRunEnd(STOP_WAIT)) {
        if (thread->letGoInPeerCall(mCapturePcm, mPlaybackPcm)) {
            logError(StringBuilder() + "ALSA: error: the audio thread did not stop within " + int(STOP_WAIT.count()) +
                     " ms: it waits for the PCM's peer; the device is closed, and its PCMs are closed when the peer "
                     "answers");
            mCaptureNeedsStart = true;
            mPlaybackNeedsStart = true;
            mAudioThread.reset();
            thread->mSkipJoinOnDelete = true;
            lingerOn(thread, Lingering::WAITING_FOR_PEER);
            return;
        }
    }
    thread->join();
    bool const silence = thread->takeSilenceRequest();
    mAudioThread.reset();
    if (silence)
        silencePendingOutput();
}

// The thread that runs this very call goes on for the rest of its turn without the device; the
// plug-in's unload waits for it.
void AlsaIoDevice::letGoOfThisThread() {
    if (!mAudioThread)
        return;
    mAudioThread->mSkipJoinOnDelete = true;
    lingerOn(mAudioThread, Lingering::WINDING_DOWN);
    mAudioThread.reset();
}

void AlsaIoDevice::close() {
    stopAudioThread(false);
    closePcms();
    mCaptureNeedsStart = true;
    mPlaybackNeedsStart = true;
}

// One audio thread per device: a device that runs already goes on as it is. A thread that ended
// on a failure, or is ending on a stop, is joined and replaced.
void AlsaIoDevice::start() {
    if (mAudioThread && !mAudioThread->hasEnded() && !mAudioThread->isStopRequested())
        return;
    stopAudioThread(false);
    letGoOfThisThread();
    mAudioThread = new AlsaThread(this);
    mAudioThread->start();
}

void AlsaIoDevice::stop() { stopAudioThread(false); }

void AlsaIoDevice::abort() {
    stopAudioThread(true);
    closePcms();
}

}  // namespace zul::preferences
