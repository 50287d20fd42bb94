/*
 * Finds out what an ALSA device supports and reports it to its AudioIoDeviceBase record.
 * probeAlsaDeviceCapabilities turns the record's name id into a hardware path, then probes capture
 * and then playback. Each probe opens the PCM, tests hardware parameters against the device's full
 * configuration space, and writes that direction's maximum channel count and a zero latency into
 * the record as it goes. The two directions' rate and block-size lists are then merged and handed
 * to the record, with a fallback block size when none was found. Failures are logged rather than
 * passed on.
 */
#include "AlsaCapabilityProbe.h"

#include "AlsaDeviceEnumeration.h"
#include "AlsaErrors.h"
#include "AlsaRateTable.h"

#include "engine/core/BlockSize.h"
#include "zul/preferences/AudioIoDeviceBase.h"

#include "base/core/IOException.h"
#include "base/core/ImmutableArrayData.h"
#include "base/core/SmartPtr.h"
#include "base/core/StringBuilder.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <vector>

namespace zul::preferences {

using base::core::IOException;
using base::core::String;
using base::core::StringBuilder;

namespace {

// Every frame count from 32 to 2048 inclusive is tried as a period size.
constexpr int SMALLEST_PROBED_BLOCK = 32;
constexpr int LARGEST_PROBED_BLOCK = 2048;
// The default block size is the smallest supported size at or above this; it is also the only size
// reported when none was found.
constexpr int PREFERRED_SMALLEST_DEFAULT_BLOCK = 256;
// The mode alsa-lib is asked for once more when a device is busy.
constexpr int BUSY_RETRY_MODE = 0x100;

// Block sizes are pushed in ascending frame order; rates in the order of ALSA_TABLE_RATES.
struct DirectionCapabilities {
    std::vector<double> rates;
    std::vector<int32_t> blockSizes;
};

// What one direction of the device supports; a failure on the way keeps what was found before it.
DirectionCapabilities probeDirection(AudioIoDeviceBase& record, String const& path, snd_pcm_stream_t direction) {
    bool const capture = direction == SND_PCM_STREAM_CAPTURE;
    DirectionCapabilities found;
    // Owned by handles: whatever is thrown on the way (by the host's calls too) closes and frees them.
    PcmHandle handle;
    HwParams hwParams;
    try {
        openPcmForProbe(handle, path, direction);
        snd_pcm_t* const pcm = handle.get();
        snd_pcm_hw_params_t* params = nullptr;
        int err = snd_pcm_hw_params_malloc(&params);
        if (err < 0)
            throwAlsaCallFailed("snd_pcm_hw_params_malloc", err);
        // Handed over at once, so that a throw from any later call still frees the parameters.
        hwParams.reset(params);
        // Fills params with the whole configuration space; the rate and period-size checks below
        // only test against it and never narrow it.
        err = snd_pcm_hw_params_any(pcm, params);
        if (err < 0)
            throwAlsaCallFailed("snd_pcm_hw_params_any", err);
        unsigned channels = 0;
        err = snd_pcm_hw_params_get_channels_max(params, &channels);
        if (err < 0)
            throwAlsaCallFailed("snd_pcm_hw_params_get_channels", err);
        if (capture)
            record.setInputCount(int32_t(channels));
        else
            record.setOutputCount(int32_t(channels));
        // A rate is kept when the test returns 0, that is, when it lies inside the space.
        for (unsigned rate : ALSA_TABLE_RATES)
            if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0)
                found.rates.push_back(rate);
        // Block sizes are tested with two periods fixed; when this fails the rates found so far
        // are kept, but the direction reports no block sizes.
        err = snd_pcm_hw_params_set_periods(pcm, params, 2, 0);
        if (err < 0)
            throwAlsaCallFailed("snd_pcm_hw_params_set_periods", err);
        // For example, 256 is kept only when isSupportedBlockSize(256) holds and the device
        // accepts a period of 256 frames.
        for (int frames = SMALLEST_PROBED_BLOCK; frames <= LARGEST_PROBED_BLOCK; ++frames)
            if (engine::core::isSupportedBlockSize(frames) &&
                snd_pcm_hw_params_test_period_size(pcm, params, snd_pcm_uframes_t(frames), 0) >= 0)
                found.blockSizes.push_back(frames);
        // Reached only when every step above succeeded.
        if (capture)
            record.setActiveInputLatency(0);
        else
            record.setActiveOutputLatency(0);
    } catch (base::core::Exception const& e) {
        // The direction and path go into the line; the partly filled result is still returned.
        logError(StringBuilder() +
                 (capture ? "Error scanning ALSA input device metadata for device "
                          : "Error scanning ALSA output device metadata for device ") +
                 path + ": " + e.getMessage());
    }
    return found;
}

// One side's list when the other found nothing, otherwise what both support (ascending lists).
template <class T>
std::vector<T> combine(std::vector<T> const& capture, std::vector<T> const& playback) {
    // Example: capture {} and playback {44100, 48000} give {44100, 48000}; {44100, 48000} and
    // {48000, 96000} give {48000}. Two non-empty lists with nothing in common give an empty one.
    if (capture.empty())
        return playback;
    if (playback.empty())
        return capture;
    std::vector<T> both;
    std::set_intersection(capture.begin(), capture.end(), playback.begin(), playback.end(), std::back_inserter(both));
    return both;
}

void reportCapabilities(AudioIoDeviceBase& record, DirectionCapabilities const& capture,
                        DirectionCapabilities const& playback) {
    std::vector<double> const rates = combine(capture.rates, playback.rates);
    if (rates.empty()) {
        // No common rate is reported as a null list.
        record.setSupportedSampleRates(nullptr);
    } else {
        base::core::SmartPtr<base::core::ImmutableArrayData<double>> const list(
            new base::core::ImmutableArrayData<double>(rates));
        record.setSupportedSampleRates(list.get());
    }

    std::vector<int32_t> sizes = combine(capture.blockSizes, playback.blockSizes);
    // Stays -1 when no size reaches 256, e.g. for {32, 64, 128}.
    int32_t defaultSize = -1;
    if (sizes.empty()) {
        logError(String("Could not find any supported block sizes for ALSA device"));
        sizes = {PREFERRED_SMALLEST_DEFAULT_BLOCK};
        defaultSize = PREFERRED_SMALLEST_DEFAULT_BLOCK;
    } else {
        // Example: {64, 128, 512, 1024} gives 512.
        auto const first = std::find_if(sizes.begin(), sizes.end(),
                                        [](int32_t size) { return size >= PREFERRED_SMALLEST_DEFAULT_BLOCK; });
        if (first != sizes.end())
            defaultSize = *first;
    }
    base::core::SmartPtr<base::core::ImmutableArrayData<int32_t>> const list(
        new base::core::ImmutableArrayData<int32_t>(sizes));
    record.setSupportedBlockSizes(defaultSize, list.get());
}

}  // namespace

void openPcmForProbe(PcmHandle& handle, String const& path, snd_pcm_stream_t direction) {
    // Any PCM the handle already holds is closed before the new open.
    handle.reset();
    std::string const name = path.getStdString();
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, name.c_str(), direction, 0);
    if (err == -EBUSY)
        err = snd_pcm_open(&pcm, name.c_str(), direction, BUSY_RETRY_MODE);
    if (err < 0)
        throw IOException(alsaErrorText(pcmOpenCallText(path), err));
    // The handle takes ownership only after a successful open.
    handle.reset(pcm);
}

void probeAlsaDeviceCapabilities(AudioIoDeviceBase& record) {
    // Read before the try, so that both catch clauses can name the device.
    String const nameId = record.getNameId();
    try {
        String const path = alsaGetHardwarePathForNameId(nameId);
        if (path.isEmpty())
            throw IOException(StringBuilder() + "Could not find hardware device for: " + nameId);
        logInfo(StringBuilder() + "scanning: " + path);
        // Each probe closes its own PCM when its handle goes out of scope, so capture is closed
        // before playback is opened.
        DirectionCapabilities const capture = probeDirection(record, path, SND_PCM_STREAM_CAPTURE);
        DirectionCapabilities const playback = probeDirection(record, path, SND_PCM_STREAM_PLAYBACK);
        // Runs even when both probes failed: the rates are then null and the block sizes fall back
        // to {256}.
        reportCapabilities(record, capture, playback);
    } catch (base::core::Exception const& e) {
        logError(StringBuilder() + "Error updating device metadata for device " + nameId + ": " + e.getMessage());
    } catch (std::exception const& e) {
        logError(StringBuilder() + "Error updating device metadata for device " + nameId + ": " + e.what());
    }
}

}  // namespace zul::preferences
