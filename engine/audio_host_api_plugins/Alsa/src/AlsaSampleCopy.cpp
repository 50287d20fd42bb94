// How an AlsaIoDevice moves one engine cycle's samples between the engine's buffers and the
// period in the mapped ring buffer or the staging buffer. The samples themselves are converted by
// the host's converters for the format chosen at open time.

#include "AlsaAccess.h"
#include "AlsaErrors.h"
#include "AlsaIoDevice.h"

#include "engine/AudioBuffer.h"
#include "engine/SampleConverters.h"

#include "base/core/Assertions.h"
#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"

#include <algorithm>

namespace zul::preferences {

using base::core::IOException;
using base::core::String;
using base::core::StringBuilder;

namespace {

using ToIo = void (*)(float*, unsigned, unsigned, void const*, unsigned, unsigned, unsigned);
using FromIo = void (*)(float const*, unsigned, unsigned, void*, unsigned, unsigned, unsigned);

struct Converters {
    unsigned width;
    ToIo toIo;
    FromIo fromIo;
};

// The converters of a format, or a width of 0 for a format the engine does not convert.
Converters convertersFor(snd_pcm_format_t format) {
    switch (format) {
    case SND_PCM_FORMAT_S16_LE: return {2, engine::convertInt16LEToIo, engine::convertIoToInt16LE};
    case SND_PCM_FORMAT_S16_BE: return {2, engine::convertInt16BEToIo, engine::convertIoToInt16BE};
    case SND_PCM_FORMAT_U16_LE: return {2, engine::convertUInt16LEToIo, engine::convertIoToUInt16LE};
    case SND_PCM_FORMAT_U16_BE: return {2, engine::convertUInt16BEToIo, engine::convertIoToUInt16BE};
    case SND_PCM_FORMAT_S32_LE: return {4, engine::convertInt32LEToIo, engine::convertIoToInt32LE};
    case SND_PCM_FORMAT_S32_BE: return {4, engine::convertInt32BEToIo, engine::convertIoToInt32BE};
    case SND_PCM_FORMAT_U32_LE: return {4, engine::convertUInt32LEToIo, engine::convertIoToUInt32LE};
    case SND_PCM_FORMAT_U32_BE: return {4, engine::convertUInt32BEToIo, engine::convertIoToUInt32BE};
    case SND_PCM_FORMAT_FLOAT_LE: return {4, engine::convertFloat32LEToIo, engine::convertIoToFloat32LE};
    case SND_PCM_FORMAT_S24_3LE: return {3, engine::convertInt24LEToIo, engine::convertIoToInt24LE};
    case SND_PCM_FORMAT_S24_3BE: return {3, engine::convertInt24BEToIo, engine::convertIoToInt24BE};
    case SND_PCM_FORMAT_U24_3LE: return {3, engine::convertUInt24LEToIo, engine::convertIoToUInt24LE};
    case SND_PCM_FORMAT_U24_3BE: return {3, engine::convertUInt24BEToIo, engine::convertIoToUInt24BE};
    default: return {0, nullptr, nullptr};
    }
}

[[noreturn]] void throwUnsupported(snd_pcm_format_t format) {
    throw IOException(StringBuilder() + "Unsupported sample format: " + snd_pcm_format_name(format) + " (" +
                      snd_pcm_format_description(format) + " )");
}

bool isValidChannel(int32_t channel, uint32_t deviceChannels) {
    return channel >= 0 && uint32_t(channel) < deviceChannels;
}

int32_t servedChannels(engine::AudioBuffer const& buffer, int32_t channelCount) {
    return buffer.getChannelCapacity() < channelCount ? buffer.getChannelCapacity() : channelCount;
}

unsigned char* areaSample(snd_pcm_channel_area_t const& area, snd_pcm_uframes_t frame) {
    return static_cast<unsigned char*>(area.addr) + frame * (area.step / 8);
}

// The frames from frameOffset on of every served channel in the mapped ring, as one or two runs:
// the part after the end of the ring continues at its beginning. convert gets the engine
// channel, the first engine frame, the device sample pointer, offset and step in bytes, and the
// count.
template <class Convert>
void forEachMappedRun(AlsaIoDevice::MappedRegion const& region, int32_t const* channelIndices, int32_t served,
                      uint32_t deviceChannels, uint32_t frames, uint32_t frameOffset, Convert&& convert) {
    for (int32_t i = 0; i < served; ++i) {
        int32_t const c = channelIndices[i];
        if (!isValidChannel(c, deviceChannels))
            continue;
        snd_pcm_channel_area_t const& area = region.areas[c];
        unsigned const first = area.first / 8;
        unsigned const step = area.step / 8;
        uint32_t done = 0;
        if (region.granted > frameOffset) {
            done = std::min(uint32_t(region.granted - frameOffset), frames);
            convert(unsigned(i), 0u, areaSample(area, region.ringOffset + frameOffset), first, step, done);
        }
        if (done < frames)
            convert(unsigned(i), done,
                    areaSample(area, frameOffset >= region.granted ? frameOffset - region.granted : 0), first, step,
                    frames - done);
    }
}

}  // namespace

void AlsaIoDevice::convertDeviceToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device,
                                     unsigned offset, unsigned step, unsigned count) {
    Converters const converters = convertersFor(mCaptureFormat);
    if (converters.width == 0)
        throwUnsupported(mCaptureFormat);
    converters.toIo(io, ioChannel, ioStride, device, step / converters.width, offset / converters.width, count);
}

void AlsaIoDevice::convertIoToDevice(float const* io, unsigned ioChannel, unsigned ioStride, void* device,
                                     unsigned offset, unsigned step, unsigned count) {
    Converters const converters = convertersFor(mPlaybackFormat);
    if (converters.width == 0)
        throwUnsupported(mPlaybackFormat);
    converters.fromIo(io, ioChannel, ioStride, device, step / converters.width, offset / converters.width, count);
}

// A reopen inside the engine cycle may leave a shorter period than the block the host still
// copies: only the frames that lie within the period are copied.
bool AlsaIoDevice::fitsThePeriod(uint32_t& frames, uint32_t frameOffset) const {
    if (frameOffset >= mPeriodSize)
        return false;
    frames = uint32_t(std::min<snd_pcm_uframes_t>(frames, mPeriodSize - frameOffset));
    return frames > 0;
}

void AlsaIoDevice::copyInputToBuffer(engine::AudioBuffer& buffer, int32_t const* channelIndices, int32_t channelCount,
                                     uint32_t frames, uint32_t frameOffset) {
    if (mCaptureChannels == 0 || !fitsThePeriod(frames, frameOffset))
        return;
    buffer.setNumChannels(buffer.getChannelCapacity());
    int32_t const served = servedChannels(buffer, channelCount);
    if (served < 1)
        return;
    unsigned const stride = unsigned(buffer.getNumChannels());
    if (isMappedAccess(mCaptureAccess)) {
        MappedRegion region;
        if (!beginMapped(mCapturePcm, snd_pcm_uframes_t(frameOffset) + frames, region))
            return;
        forEachMappedRun(region, channelIndices, served, mCaptureChannels, frames, frameOffset,
                         [&](unsigned i, uint32_t engineFrame, void* device, unsigned first, unsigned step,
                             uint32_t count) {
                             convertDeviceToIo(buffer.getSamples() + std::size_t(engineFrame) * stride, i, stride,
                                               device, first, step, count);
                         });
        return;
    }
    // A reopen that failed inside this very cycle left no staging buffer: nothing to copy.
    if (!mCaptureStaging)
        return;
    unsigned const sampleBytes = unsigned(mCaptureBytesPerSample);
    for (int32_t i = 0; i < served; ++i) {
        int32_t const c = channelIndices[i];
        if (!isValidChannel(c, mCaptureChannels))
            continue;
        if (mCaptureAccess == SND_PCM_ACCESS_RW_INTERLEAVED)
            convertDeviceToIo(buffer.getSamples(), unsigned(i), stride, mCaptureStaging.get(),
                              sampleBytes * (mCaptureChannels * frameOffset + unsigned(c)), sampleBytes * mCaptureChannels,
                              frames);
        else
            convertDeviceToIo(buffer.getSamples(), unsigned(i), stride, mCaptureChannelPointers.get()[c],
                              sampleBytes * frameOffset, sampleBytes, frames);
    }
}

void AlsaIoDevice::copyBufferToOutput(engine::AudioBuffer& buffer, int32_t const* channelIndices,
                                      int32_t channelCount, uint32_t frames, uint32_t frameOffset) {
    if (mPlaybackChannels == 0 || !fitsThePeriod(frames, frameOffset))
        return;
    int32_t const served = servedChannels(buffer, channelCount);
    if (served < 1)
        return;
    unsigned const stride = unsigned(buffer.getNumChannels());
    switch (mPlaybackAccess) {
    case SND_PCM_ACCESS_MMAP_INTERLEAVED:
    case SND_PCM_ACCESS_MMAP_NONINTERLEAVED: {
        MappedRegion region;
        if (!beginMapped(mPlaybackPcm, snd_pcm_uframes_t(frameOffset) + frames, region))
            return;
        forEachMappedRun(region, channelIndices, served, mPlaybackChannels, frames, frameOffset,
                         [&](unsigned i, uint32_t engineFrame, void* device, unsigned first, unsigned step,
                             uint32_t count) {
                             convertIoToDevice(buffer.getSamples() + std::size_t(engineFrame) * stride, i, stride,
                                               device, first, step, count);
                         });
        return;
    }
    case SND_PCM_ACCESS_RW_INTERLEAVED:
    case SND_PCM_ACCESS_RW_NONINTERLEAVED:
        break;
    default:
        base::core::abort(String("Unreachable"), "engine/audio_host_api_plugins/Alsa/src/Korvala", 1909);
    }
    // A reopen that failed inside this very cycle left no staging buffer: nothing to copy.
    if (!mPlaybackStaging)
        return;
    unsigned const sampleBytes = unsigned(mPlaybackBytesPerSample);
    for (int32_t i = 0; i < served; ++i) {
        int32_t const c = channelIndices[i];
        if (!isValidChannel(c, mPlaybackChannels))
            continue;
        if (mPlaybackAccess == SND_PCM_ACCESS_RW_INTERLEAVED)
            convertIoToDevice(buffer.getSamples(), unsigned(i), stride,
                              mPlaybackStaging.get() + std::size_t(sampleBytes) * mPlaybackChannels * frameOffset,
                              unsigned(c) * sampleBytes, sampleBytes * mPlaybackChannels, frames);
        else
            convertIoToDevice(buffer.getSamples(), unsigned(i), stride, mPlaybackChannelPointers.get()[c],
                              sampleBytes * frameOffset, sampleBytes, frames);
    }
}

bool AlsaIoDevice::beginMapped(PcmHandle const& handle, snd_pcm_uframes_t frames, MappedRegion& region) {
    // Closed or aborted by the engine inside this very cycle: there is nothing to copy any more.
    if (!handle && (!mAudioThread || mAudioThread->isStopRequested()))
        return false;
    snd_pcm_t* const pcm = requirePcm(handle);
    region.granted = frames;
    int const err = snd_pcm_mmap_begin(pcm, &region.areas, &region.ringOffset, &region.granted);
    if (err >= 0)
        return true;
    // Nothing is copied; the audio thread recovers the PCM once the cycle is over.
    (&handle == &mCapturePcm ? mCaptureMappedFailure : mPlaybackMappedFailure) = err;
    return false;
}

// While the device streams, the audio thread silences at the top of its next turn; a request it
// did not get to is carried out when it has been joined.
void AlsaIoDevice::silenceOutput() {
    if (mAudioThread && !mAudioThread->hasEnded()) {
        mAudioThread->requestSilence();
        return;
    }
    silencePendingOutput();
}

void AlsaIoDevice::silencePendingOutput() {
    try {
        if (mPlaybackChannels > 0 && isReadWriteAccess(mPlaybackAccess) && mPlaybackStaging)
            snd_pcm_format_set_silence(mPlaybackFormat, mPlaybackStaging.get(), mPlaybackChannels * unsigned(mPeriodSize));
        snd_pcm_t* const pcm = requirePcm(mPlaybackPcm);
        snd_pcm_avail(pcm);
        snd_pcm_channel_area_t const* areas = nullptr;
        snd_pcm_uframes_t offset = 0;
        snd_pcm_uframes_t frames = mPeriodSize;
        int err = snd_pcm_mmap_begin(pcm, &areas, &offset, &frames);
        if (err < 0) {
            logError(alsaErrorText(String("snd_pcm_mmap_begin"), err));
            return;
        }
        snd_pcm_areas_silence(areas, offset, mPlaybackChannels, frames, mPlaybackFormat);
        snd_pcm_sframes_t const committed = snd_pcm_mmap_commit(pcm, offset, frames);
        if (committed < 0)
            logError(alsaErrorText(String("snd_pcm_mmap_commit"), int(committed)));
    } catch (IOException const&) {
        // No playback PCM is open: there is nothing to silence.
    }
}

}  // namespace zul::preferences
