// How one direction of an AlsaIoDevice is opened and negotiated with the ALSA library.

#include "AlsaErrors.h"
#include "AlsaIoDevice.h"
#include "AlsaRateTable.h"

#include "base/core/IOException.h"
#include "base/core/Log.h"
#include "base/core/StringBuilder.h"

#include <cstdio>
#include <functional>

namespace zul::preferences {

using base::core::IOException;
using base::core::String;
using base::core::StringBuilder;

namespace {

// Access modes are tried in this order and the first one the narrowed configuration space admits
// is kept, so interleaved read/write wins whenever it is offered and the mapped modes are used
// only when neither read/write mode is.
constexpr snd_pcm_access_t ACCESS_PREFERENCE[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_RW_NONINTERLEAVED,
                                                  SND_PCM_ACCESS_MMAP_INTERLEAVED, SND_PCM_ACCESS_MMAP_NONINTERLEAVED};
// Formats are tried in this order and the first one accepted wins: 32-bit float, then 32-bit,
// packed 24-bit and 16-bit integers, each width signed before unsigned and little-endian before
// big-endian. Each entry has a pair of converters in the sample copy code.
constexpr snd_pcm_format_t FORMAT_PREFERENCE[] = {
    SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE,   SND_PCM_FORMAT_U32_LE,   SND_PCM_FORMAT_S32_BE,
    SND_PCM_FORMAT_U32_BE,   SND_PCM_FORMAT_S24_3LE,  SND_PCM_FORMAT_U24_3LE,  SND_PCM_FORMAT_S24_3BE,
    SND_PCM_FORMAT_U24_3BE,  SND_PCM_FORMAT_S16_LE,   SND_PCM_FORMAT_U16_LE,   SND_PCM_FORMAT_S16_BE,
    SND_PCM_FORMAT_U16_BE};
// A period granted by a near request may not exceed this (a period the device accepts exactly may).
constexpr snd_pcm_uframes_t LARGEST_NEGOTIATED_PERIOD = 2048;
// Period requests up to this size are rounded up first when no exact match exists, and larger ones
// are rounded down first. For example, 1000 frames tries above first, while 1500 tries below
// first.
constexpr snd_pcm_uframes_t LARGEST_PERIOD_ROUNDED_UP = 1024;
// The largest frame count alsa-lib knows: the stream never stops on its own.
constexpr snd_pcm_uframes_t NEVER_STOP = ~snd_pcm_uframes_t(0);
// alsa-lib's value for a non-blocking PCM whose wake-ups go through poll alone.
constexpr int NONBLOCK_POLL_ONLY = 2;

// The lines of this negotiation are written indented under a grave accent.
void logStep(base::core::LogSeverity severity, String const& text) {
    String const line = StringBuilder() + "   `" + text;
    if (severity == base::core::info)
        logInfo(line);
    else
        logError(line);
}

// Turns a negative ALSA result into a thrown failure that names the call. Zero and positive
// results pass through.
void check(int err, char const* call) {
    if (err < 0)
        throwAlsaCallFailed(call, err);
}

// Used for settings the stream can run without: the failure is logged and configuration goes on.
void logIfFailed(int err, char const* call) {
    if (err < 0)
        logError(alsaErrorText(String(call), err));
}

// Writes a parameter dump to standard error between two marker lines.
void dumpToStandardError(char const* title, std::function<void(snd_output_t*)> const& dump) {
    logError(String(title));
    snd_output_t* output = nullptr;
    // If standard error cannot be attached, only the two marker lines are logged.
    if (snd_output_stdio_attach(&output, stderr, 0) >= 0) {
        dump(output);
        snd_output_close(output);
    }
    logError(String("============================"));
}

}  // namespace

void AlsaIoDevice::configurePcm(PcmHandle& pcm, String const& path, snd_pcm_stream_t direction,
                                snd_pcm_hw_params_t* hwParams, snd_pcm_sw_params_t* swParams, uint32_t channels,
                                snd_pcm_access_t& access, snd_pcm_format_t& format, uint32_t& periods,
                                snd_pcm_uframes_t& bufferSize) {
    using base::core::error;
    using base::core::info;
    // Any PCM held from an earlier open is dropped first. A throw after the open below leaves the
    // new PCM in pcm, which then owns it.
    pcm.reset();
    snd_pcm_t* opened = nullptr;
    // A PCM over a server that does not answer would keep the host here for as long as it does.
    int err = openPcmWithinBound(opened, path, direction);
    if (err < 0)
        throw IOException(alsaErrorText(pcmOpenCallText(path), err));
    pcm.reset(opened);

    // Starts from the device's full configuration space, and every step below narrows hwParams.
    check(snd_pcm_hw_params_any(opened, hwParams), "snd_pcm_hw_params_current");

    // A nonzero rate is already fixed, by the caller or by the direction configured first, and
    // must be accepted exactly, or the open fails.
    if (mSampleRate != 0) {
        logStep(info, StringBuilder() + "-> sample rate: " + mSampleRate);
        check(snd_pcm_hw_params_set_rate(opened, hwParams, unsigned(mSampleRate), 0), "snd_pcm_hw_params_set_rate");
    } else {
        // The table's rates are tried in order and the first exact match is kept. For example, a
        // device offering only 48000 refuses 44100 and settles on 48000. If none fits, err keeps
        // the last failure, the check below throws, and mSampleRate stays 0.
        for (unsigned rate : ALSA_TABLE_RATES) {
            err = snd_pcm_hw_params_set_rate(opened, hwParams, rate, 0);
            if (err == 0) {
                mSampleRate = int32_t(rate);
                break;
            }
        }
        check(err, "snd_pcm_hw_params_set_rate");
        logStep(info, StringBuilder() + "-> sample rate: " + mSampleRate);
    }

    logStep(info, StringBuilder() + "-> channel count: " + channels);
    check(snd_pcm_hw_params_set_channels(opened, hwParams, channels), "snd_pcm_hw_params_set_channels");

    bool accessFound = false;
    for (snd_pcm_access_t candidate : ACCESS_PREFERENCE) {
        if (snd_pcm_hw_params_test_access(opened, hwParams, candidate) >= 0) {
            access = candidate;
            accessFound = true;
            break;
        }
    }
    if (!accessFound)
        throw IOException(String("No supported access"));
    logStep(info, StringBuilder() + "-> chosen pcm access: " + snd_pcm_access_name(access));
    check(snd_pcm_hw_params_set_access(opened, hwParams, access), "snd_pcm_hw_params_set_access_mode");
    // Only mapped access makes the PCM non-blocking, and the result of that call is not checked.
    if (access == SND_PCM_ACCESS_MMAP_INTERLEAVED || access == SND_PCM_ACCESS_MMAP_NONINTERLEAVED)
        snd_pcm_nonblock(opened, NONBLOCK_POLL_ONLY);

    bool formatFound = false;
    for (snd_pcm_format_t candidate : FORMAT_PREFERENCE) {
        if (snd_pcm_hw_params_test_format(opened, hwParams, candidate) >= 0) {
            format = candidate;
            formatFound = true;
            break;
        }
    }
    if (!formatFound)
        throw IOException(String("No supported format"));
    logStep(error, StringBuilder() + "-> chosen pcm format: " + snd_pcm_format_name(format) + " (" +
                       snd_pcm_format_description(format) + ")");
    check(snd_pcm_hw_params_set_format(opened, hwParams, format), "snd_pcm_hw_params_set_format");

    logStep(error, StringBuilder() + "-> requesting period size: " + mPeriodSize);
    // The exact period is tried first. If it is refused, a near request points up (1) or down (-1)
    // as chosen above, and on failure retries the other way. granted is reset before the retry
    // because the first call may have changed it.
    if (snd_pcm_hw_params_set_period_size(opened, hwParams, mPeriodSize, 0) < 0) {
        bool const roundUpFirst = mPeriodSize <= LARGEST_PERIOD_ROUNDED_UP;
        snd_pcm_uframes_t granted = mPeriodSize;
        int subDirection = roundUpFirst ? 1 : -1;
        err = snd_pcm_hw_params_set_period_size_near(opened, hwParams, &granted, &subDirection);
        if (err < 0) {
            granted = mPeriodSize;
            subDirection = roundUpFirst ? -1 : 1;
            err = snd_pcm_hw_params_set_period_size_near(opened, hwParams, &granted, &subDirection);
        }
        check(err, "snd_pcm_hw_params_set_period_size");
        // The limit binds only in this near path: an exact 4096 accepted above is kept.
        if (granted > LARGEST_NEGOTIATED_PERIOD)
            throw IOException(StringBuilder() +
                              "Failed to configure the audio interface with a block size less or equal to " +
                              static_cast<unsigned long>(LARGEST_NEGOTIATED_PERIOD));
        // The granted period replaces the request. The direction configured next then asks for
        // this size, and it becomes the block size.
        mPeriodSize = granted;
    }

    logStep(error, StringBuilder() + "-> using period size: " + mPeriodSize);
    logStep(error, StringBuilder() + "-> chosen periods count: " + periods);
    // The period count and buffer size are best effort and their results are ignored. The buffer
    // requested is periods times period, e.g. 3 × 256 = 768 frames; bufferSize's incoming value is
    // only logged.
    snd_pcm_hw_params_set_periods(opened, hwParams, periods, 0);

    logStep(error, StringBuilder() + "-> trying buffer size: " + bufferSize);
    snd_pcm_uframes_t grantedBuffer = snd_pcm_uframes_t(periods) * mPeriodSize;
    snd_pcm_hw_params_set_buffer_size_near(opened, hwParams, &grantedBuffer);
    logStep(error, StringBuilder() + "-> using actual buffer size: " + grantedBuffer);
    bufferSize = grantedBuffer;

    // Installs the negotiated parameters on the PCM. Only from here on do the dump and the
    // read-back show the final choice.
    check(snd_pcm_hw_params(opened, hwParams), "snd_pcm_hw_params");
    dumpToStandardError("====== DUMP HW_PARAMS ======",
                        [&](snd_output_t* output) { snd_pcm_hw_params_dump(hwParams, output); });

    snd_pcm_uframes_t period = 0;
    // Reads back the buffer and period the device really uses, overwriting the near result stored
    // above. This period feeds the wake-up minimum below.
    check(snd_pcm_get_params(opened, &bufferSize, &period), "snd_pcm_get_params");

    check(snd_pcm_sw_params_current(opened, swParams), "snd_pcm_sw_params_current");
    // Start after one frame, never stop on a threshold, insert no silence, and wake when a full
    // period is available.
    logIfFailed(snd_pcm_sw_params_set_start_threshold(opened, swParams, 1), "sw_params_set_start_threshold");
    logIfFailed(snd_pcm_sw_params_set_stop_threshold(opened, swParams, NEVER_STOP), "sw_params_set_stop_threshold");
    logIfFailed(snd_pcm_sw_params_set_silence_threshold(opened, swParams, 0), "sw_params_set_silence_threshold");
    logIfFailed(snd_pcm_sw_params_set_avail_min(opened, swParams, period), "sw_params_set_avail_min");
    // Only playback asks for timestamps. When enabling them fails, mApproximateTiming is set, and
    // only doOpen or close resets it.
    if (direction == SND_PCM_STREAM_PLAYBACK) {
        err = snd_pcm_sw_params_set_tstamp_mode(opened, swParams, SND_PCM_TSTAMP_ENABLE);
        if (err < 0) {
            logIfFailed(err, "sw_params_set_tstamp_mode");
            mApproximateTiming = true;
        }
        logIfFailed(snd_pcm_sw_params_set_tstamp_type(opened, swParams, SND_PCM_TSTAMP_TYPE_MONOTONIC),
                    "sw_params_set_tstamp_type");
    }
    dumpToStandardError("====== DUMP SW_PARAMS ======",
                        [&](snd_output_t* output) { snd_pcm_sw_params_dump(swParams, output); });
    // A failure here throws with the configured PCM still held in pcm.
    check(snd_pcm_sw_params(opened, swParams), "snd_pcm_sw_params");
}

}  // namespace zul::preferences
