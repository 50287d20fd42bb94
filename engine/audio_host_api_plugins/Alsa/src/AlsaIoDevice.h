#pragma once

#include "AlsaHandles.h"
#include "AlsaThread.h"

#include "zul/preferences/AudioHostApiIoDevice.h"

#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <alsa/asoundlib.h>

#include <cstdint>

namespace zul::preferences {

class AudioIoDeviceBase;

// The ALSA device for the host's selected record: a capture and a playback PCM on one hardware
// path, configured to one rate and one period size, which is the engine's block size.
//
// Threads: the host calls the device operations on its own threads, one at a time; the device's
// audio thread (AlsaThread) calls process, and through it copyInputToBuffer and
// copyBufferToOutput, beginMapped, silencePendingOutput and, after a failure, closePcms. The
// engine may also stop, close, abort or reopen the device inside its cycle, on the audio thread.
// Fields: no lock guards them. Every host operation that changes what the audio thread uses
// (doOpen, close, stop, abort, start, the destructor) stops and joins the thread first (or lets
// it go, handing it the PCMs, when it waits for a peer that does not answer; see AlsaThread), so
// the PCMs, staging buffers, formats, period and rate are written only while no thread works on
// them. Called on the audio thread itself, such an operation only asks the thread to stop: the
// thread touches no PCM after that engine cycle, and the next operation from another thread joins
// it. mAudioThread is written by the host's calls only.
// The needs-start flags, the failed mapped transfers and the approximate-timing flag are the
// running thread's alone, reset by doOpen and close while none runs. silenceOutput while a thread
// runs hands the work to that thread (see AlsaThread::requestSilence).
class AlsaIoDevice : public AudioHostApiIoDevice {
public:
    // What snd_pcm_mmap_begin grants: the channel areas, the ring offset and the contiguous frames.
    struct MappedRegion {
        snd_pcm_channel_area_t const* areas = nullptr;
        snd_pcm_uframes_t ringOffset = 0;
        snd_pcm_uframes_t granted = 0;
    };

    // record: the host's current record, not owned (the host keeps it while the device lives).
    explicit AlsaIoDevice(AudioIoDeviceBase* record);
    ~AlsaIoDevice() override;

    int32_t getTypeCode() override { return 5; }
    base::core::String getNameId() override { return mNameId; }
    base::core::String getSecondNameId() override { return mSecondNameId; }
    int32_t getInputLatency() override { return int32_t(mInputLatency); }
    int32_t getOutputLatency() override { return int32_t(mOutputLatency); }
    void doOpen() override;
    void close() override;
    void start() override;
    void stop() override;
    void abort() override;
    void silenceOutput() override;
    int32_t getNumInputChannels() override { return int32_t(mCaptureChannels); }
    int32_t getNumOutputChannels() override { return int32_t(mPlaybackChannels); }
    double getSampleRate() override { return mSampleRate; }
    int32_t getBlockSize() override { return int32_t(mPeriodSize); }
    void copyInputToBuffer(engine::AudioBuffer& buffer, int32_t const* channelIndices, int32_t channelCount,
                           uint32_t frames, uint32_t frameOffset) override;
    void copyBufferToOutput(engine::AudioBuffer& buffer, int32_t const* channelIndices, int32_t channelCount,
                            uint32_t frames, uint32_t frameOffset) override;

private:
    friend class AlsaThread;

    // Opens and configures one direction; rate and period size are shared by both directions.
    void configurePcm(PcmHandle& pcm, base::core::String const& path, snd_pcm_stream_t direction,
                      snd_pcm_hw_params_t* hwParams, snd_pcm_sw_params_t* swParams, uint32_t channels,
                      snd_pcm_access_t& access, snd_pcm_format_t& format, uint32_t& periods,
                      snd_pcm_uframes_t& bufferSize);
    void openAndConfigure();
    void prepareStagingBuffers();
    void releaseStagingBuffers();
    // Closes both PCMs without waiting long for a peer that no longer answers.
    void closePcms();
    // One period of silence into the pending playback (and the staging buffer): silenceOutput's
    // work, on whichever thread owns the PCMs at the time.
    void silencePendingOutput();
    void stopAudioThread(bool skipJoinOnDelete);
    // What is left of the thread after stopAudioThread ran on that very thread.
    void letGoOfThisThread();
    // One run of samples between the engine and a device sample buffer, in the direction's format;
    // offset and step in bytes.
    void convertDeviceToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned offset,
                           unsigned step, unsigned count);
    void convertIoToDevice(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned offset,
                           unsigned step, unsigned count);
    // Shortens frames to what lies within the period from frameOffset; false when nothing does.
    bool fitsThePeriod(uint32_t& frames, uint32_t frameOffset) const;
    // The period's part of the mapped ring from the application's position, frames long at most;
    // false when nothing is to be copied (a failure, noted for the audio thread to recover after
    // the cycle, or PCMs closed inside the cycle).
    bool beginMapped(PcmHandle const& pcm, snd_pcm_uframes_t frames, MappedRegion& region);

    AudioIoDeviceBase* mRecord;
    PcmHandle mCapturePcm;
    PcmHandle mPlaybackPcm;
    HwParams mCaptureHwParams;
    HwParams mPlaybackHwParams;
    SwParams mCaptureSwParams;
    SwParams mPlaybackSwParams;
    base::core::String mNameId;
    base::core::String mSecondNameId;
    int32_t mSampleRate;
    snd_pcm_uframes_t mPeriodSize;
    uint32_t mCapturePeriods;
    uint32_t mPlaybackPeriods;
    snd_pcm_uframes_t mCaptureBufferSize;
    snd_pcm_uframes_t mPlaybackBufferSize;
    snd_pcm_uframes_t mInputLatency;
    snd_pcm_uframes_t mOutputLatency;
    snd_pcm_access_t mCaptureAccess;
    snd_pcm_access_t mPlaybackAccess;
    snd_pcm_format_t mCaptureFormat;
    snd_pcm_format_t mPlaybackFormat;
    uint32_t mCaptureChannels;
    uint32_t mPlaybackChannels;
    base::core::SmartPtr<AlsaThread> mAudioThread;
    StagingBuffer mCaptureStaging;
    ChannelPointers mCaptureChannelPointers;
    StagingBuffer mPlaybackStaging;
    ChannelPointers mPlaybackChannelPointers;
    int32_t mCaptureBytesPerSample;
    int32_t mPlaybackBytesPerSample;
    bool mApproximateTiming;
    bool mCaptureNeedsStart;
    bool mPlaybackNeedsStart;
    // What snd_pcm_mmap_begin failed with inside the engine cycle (0: nothing).
    int mCaptureMappedFailure = 0;
    int mPlaybackMappedFailure = 0;
};

}  // namespace zul::preferences
