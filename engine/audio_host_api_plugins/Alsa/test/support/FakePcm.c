/*
 * An ALSA PCM of our own for tests on machines without sound hardware (alsa-lib's external PCM
 * plug-in API). It behaves like a sound card: its hardware pointer runs with CLOCK_MONOTONIC at
 * the configured rate once started, its poll descriptor is a timerfd that fires once per period,
 * and it restricts what it accepts the way hardware does. Playback is written to a file as it is
 * "played"; capture delivers a known pattern.
 *
 * Configuration keys (all optional), at the top level or inside a "playback" or "capture"
 * compound that overrides them for that direction:
 *   access [ RW_INTERLEAVED RW_NONINTERLEAVED MMAP_INTERLEAVED MMAP_NONINTERLEAVED ]
 *   formats [ S16_LE FLOAT_LE ... ]        channels [ 2 ] or channels_min / channels_max
 *   rates [ 44100 48000 ]                  period_frames [ 256 512 ] or period_frames_min / _max
 *   periods_min / periods_max              buffer_frames_min / buffer_frames_max
 *   open_error -16                         refuse every open with that error
 *   busy_unless_mode 256                   refuse with -EBUSY unless the open mode has those bits
 *   xrun_after_periods N                   the pointer reports -EPIPE once after N periods
 *   suspend_after_periods N                the PCM is suspended once after N periods
 *   suspend_in_delay 1                     that suspend comes with a snd_pcm_delay (which still answers),
 *                                          not with a pointer update: in the middle of a period's work
 *   resume_error -38                       hardware that cannot resume: the stream ends up prepared, stopped
 *   delay_error -5                         snd_pcm_delay fails with that error
 *   delay_frames N                         snd_pcm_delay reports N frames (may be negative)
 *   report_late 1                          an event "late" each time the hardware runs past the application:
 *                                          playback past what was written (once anything was), capture a
 *                                          buffer past what was read
 *   record "/path"                         playback bytes are appended to this file as played
 *   events "/path"                         one line per open, hw_params, prepare, start, stop, close
 *   hold "/path"                           the callbacks named in hold_calls wait while this file exists (a
 *   hold_calls [ start resume close ]      peer that does not answer), each at most 20 s; a wait is logged as
 *   hold_skip N                            "<call> held"; the first N calls of those callbacks are not held
 * The frame sizes used to turn period and buffer frames into bytes are those of the allowed
 * formats and channel counts, so frame restrictions are exact when one of each is allowed.
 */

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#define MAX_LIST 64

struct uint_list {
    unsigned count;
    unsigned values[MAX_LIST];
};

struct settings {
    struct uint_list access;
    struct uint_list formats;
    struct uint_list channels;
    unsigned channelsMin, channelsMax;
    struct uint_list rates;
    struct uint_list periodFrames;
    unsigned periodFramesMin, periodFramesMax;
    unsigned periodsMin, periodsMax;
    unsigned bufferFramesMin, bufferFramesMax;
    long openError;
    long busyUnlessMode;
    long xrunAfterPeriods;
    long suspendAfterPeriods;
    long suspendInDelay;
    long resumeError;
    long delayError;
    long delayFrames;
    int delayFramesSet;
    long reportLate;
    char record[512];
    char events[512];
    char hold[512];
    unsigned holdCalls;
    long holdSkip;
};

/* The callbacks that hold_calls can name. */
enum held_call { HOLD_START = 1, HOLD_RESUME = 2, HOLD_CLOSE = 4 };

/* A held callback waits no longer than this, however long its file stays. */
#define LONGEST_HOLD_NS ((int64_t)20 * 1000000000)

struct fake_pcm {
    snd_pcm_ioplug_t io;
    struct settings settings;
    int timer;
    int running;
    struct timespec startedAt;
    uint64_t framesDone;   /* frames the hardware has played or captured since start */
    int xrunReported;
    int suspendReported;
    int late;
    long heldCallsSeen;
    snd_pcm_ioplug_callback_t callbacks;
    FILE* record;
    /* Frames on their way to the record file, a batch at a time: a wide device written sample by
     * sample cost more than the thread that feeds it, on a loaded machine. */
    unsigned char* recordBatch;
};

#define RECORD_BATCH_FRAMES 256

static void logEvent(struct fake_pcm* pcm, char const* format, ...) __attribute__((format(printf, 2, 3)));

static void logEvent(struct fake_pcm* pcm, char const* format, ...) {
    if (!pcm->settings.events[0])
        return;
    FILE* file = fopen(pcm->settings.events, "ae");
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    fprintf(file, "%s ", pcm->io.stream == SND_PCM_STREAM_PLAYBACK ? "playback" : "capture");
    vfprintf(file, format, args);
    va_end(args);
    fputc('\n', file);
    fclose(file);
}

static int64_t monotonicNs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

/* A callback named in hold_calls waits here while the hold file exists: the test decides when
 * the "peer" answers. */
static void holdIfAsked(struct fake_pcm* pcm, enum held_call call, char const* name) {
    struct settings const* s = &pcm->settings;
    if (!(s->holdCalls & call) || !s->hold[0] || pcm->heldCallsSeen++ < s->holdSkip || access(s->hold, F_OK) != 0)
        return;
    logEvent(pcm, "%s held", name);
    int64_t const deadline = monotonicNs() + LONGEST_HOLD_NS;
    struct timespec const pause = {0, 1000000};
    while (access(s->hold, F_OK) == 0 && monotonicNs() < deadline)
        nanosleep(&pause, NULL);
    logEvent(pcm, "%s answered", name);
}

static uint64_t elapsedFrames(struct fake_pcm* pcm) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t const ns = (int64_t)(now.tv_sec - pcm->startedAt.tv_sec) * 1000000000 + (now.tv_nsec - pcm->startedAt.tv_nsec);
    return ns <= 0 ? 0 : (uint64_t)((__int128)ns * pcm->io.rate / 1000000000);
}

static unsigned char* sampleAddress(snd_pcm_channel_area_t const* area, snd_pcm_uframes_t frame) {
    return (unsigned char*)area->addr + (area->first + frame * area->step) / 8;
}

/* Capture delivers sample value ((frame * 7 + channel * 1000) mod 65536) - 32768 at 16-bit scale. */
static void writePattern(snd_pcm_format_t format, unsigned char* at, uint64_t frame, unsigned channel) {
    int32_t const value16 = (int32_t)((frame * 7 + channel * 1000) % 65536) - 32768;
    int const width = snd_pcm_format_physical_width(format) / 8;
    if (format == SND_PCM_FORMAT_FLOAT_LE) {
        float const f = (float)value16 / 32768.0f;
        memcpy(at, &f, sizeof f);
        return;
    }
    uint32_t bits = (uint32_t)value16 << (width * 8 - 16);
    if (snd_pcm_format_unsigned(format) == 1)
        bits ^= (uint32_t)1 << (width * 8 - 1);
    int const bigEndian = snd_pcm_format_big_endian(format) == 1;
    for (int b = 0; b < width; ++b)
        at[bigEndian ? width - 1 - b : b] = (unsigned char)(bits >> (8 * b));
}

/* Moves the hardware forward: playback frames go to the record file, capture frames get the pattern. */
static void advanceTo(struct fake_pcm* pcm, uint64_t target) {
    snd_pcm_channel_area_t const* areas = snd_pcm_ioplug_mmap_areas(&pcm->io);
    size_t const width = (size_t)snd_pcm_format_physical_width(pcm->io.format) / 8;
    size_t const frameBytes = width * pcm->io.channels;
    int const recording = pcm->io.stream == SND_PCM_STREAM_PLAYBACK && pcm->record && pcm->recordBatch;
    while (pcm->framesDone < target) {
        size_t batched = 0;
        for (; pcm->framesDone < target && batched < RECORD_BATCH_FRAMES; ++pcm->framesDone, ++batched) {
            snd_pcm_uframes_t const ring = pcm->framesDone % pcm->io.buffer_size;
            for (unsigned channel = 0; channel < pcm->io.channels; ++channel) {
                unsigned char* at = sampleAddress(&areas[channel], ring);
                if (pcm->io.stream == SND_PCM_STREAM_PLAYBACK) {
                    if (recording)
                        memcpy(pcm->recordBatch + batched * frameBytes + channel * width, at, width);
                } else {
                    writePattern(pcm->io.format, at, pcm->framesDone, channel);
                }
            }
        }
        if (recording)
            fwrite(pcm->recordBatch, frameBytes, batched, pcm->record);
    }
    if (pcm->record)
        fflush(pcm->record);
}

static int armTimer(struct fake_pcm* pcm, int on);

/* The suspend, once its time has come; true when the PCM has just been suspended. */
static int suspendIfDue(struct fake_pcm* pcm, uint64_t periodsDone) {
    if (pcm->settings.suspendAfterPeriods <= 0 || pcm->suspendReported ||
        periodsDone < (uint64_t)pcm->settings.suspendAfterPeriods)
        return 0;
    pcm->suspendReported = 1;
    logEvent(pcm, "suspend");
    pcm->running = 0;
    /* The timer stays armed: a poll in progress must wake up and see the suspend, as with hardware. */
    /* A negative pointer would mean an underrun to alsa-lib: the state alone says suspended. */
    snd_pcm_ioplug_set_state(&pcm->io, SND_PCM_STATE_SUSPENDED);
    return 1;
}

/*
 * How far a draining stream has got. alsa-lib counts the pointer's moves modulo the buffer, so a
 * timer late by a whole buffer (a loaded machine) would look like no move at all, and a drain
 * that waits for the last frame written would wait for ever. While draining, the hardware is
 * therefore held to what alsa-lib has seen: never a whole buffer ahead of it, and never past the
 * last frame written; the drain ends a few calls later, however late each one is.
 */
static uint64_t drainTarget(struct fake_pcm* pcm, uint64_t target) {
    snd_pcm_ioplug_t* io = &pcm->io;
    uint64_t const seen = io->hw_ptr;
    uint64_t const written = io->appl_ptr;
    if (pcm->framesDone > seen)
        pcm->framesDone = seen + (pcm->framesDone - seen) % io->buffer_size;
    if (target > written)
        target = written;
    if (target >= seen + io->buffer_size)
        target = seen + io->buffer_size - 1;
    return target;
}

static snd_pcm_sframes_t fakePointer(snd_pcm_ioplug_t* io) {
    struct fake_pcm* pcm = io->private_data;
    if (!pcm->running)
        return (snd_pcm_sframes_t)(pcm->framesDone % io->buffer_size);
    uint64_t target = elapsedFrames(pcm);
    uint64_t const periodsDone = target / io->period_size;
    if (pcm->settings.xrunAfterPeriods > 0 && !pcm->xrunReported &&
        periodsDone >= (uint64_t)pcm->settings.xrunAfterPeriods) {
        pcm->xrunReported = 1;
        logEvent(pcm, "xrun");
        return -EPIPE;
    }
    if (!pcm->settings.suspendInDelay && suspendIfDue(pcm, periodsDone))
        return (snd_pcm_sframes_t)(pcm->framesDone % io->buffer_size);
    /* A draining stream ends with the last frame written; a running one goes on like hardware. */
    uint64_t const written = io->appl_ptr;
    if (pcm->settings.reportLate) {
        /* A read/write stream is started before its first write: what it plays until then is no underrun. */
        int const playback = io->stream == SND_PCM_STREAM_PLAYBACK;
        uint64_t const limit = playback ? written : written + io->buffer_size;
        int const late = target > limit && (!playback || written > 0);
        if (late && !pcm->late)
            logEvent(pcm, "late");
        pcm->late = late;
    }
    if (io->stream == SND_PCM_STREAM_PLAYBACK && io->state == SND_PCM_STATE_DRAINING)
        target = drainTarget(pcm, target);
    advanceTo(pcm, target);
    return (snd_pcm_sframes_t)(pcm->framesDone % io->buffer_size);
}

static int armTimer(struct fake_pcm* pcm, int on) {
    struct itimerspec interval;
    memset(&interval, 0, sizeof interval);
    if (on) {
        uint64_t const ns = (uint64_t)pcm->io.period_size * 1000000000u / pcm->io.rate;
        interval.it_interval.tv_sec = (time_t)(ns / 1000000000u);
        interval.it_interval.tv_nsec = (long)(ns % 1000000000u);
        interval.it_value = interval.it_interval;
    }
    return timerfd_settime(pcm->timer, 0, &interval, NULL) < 0 ? -errno : 0;
}

static int fakeStart(snd_pcm_ioplug_t* io) {
    struct fake_pcm* pcm = io->private_data;
    holdIfAsked(pcm, HOLD_START, "start");
    clock_gettime(CLOCK_MONOTONIC, &pcm->startedAt);
    pcm->framesDone = 0;
    pcm->running = 1;
    logEvent(pcm, "start");
    return armTimer(pcm, 1);
}

/* The hardware goes on from where it was suspended. */
static int fakeResume(snd_pcm_ioplug_t* io) {
    struct fake_pcm* pcm = io->private_data;
    holdIfAsked(pcm, HOLD_RESUME, "resume");
    if (pcm->settings.resumeError < 0) {
        /* alsa-lib's external PCMs drop the error of this callback, where a sound card's failed
         * resume makes snd_pcm_recover prepare the stream: do here what that recovery does. The
         * PCM's lock is not held during a resume. */
        logEvent(pcm, "resume failed");
        int const err = snd_pcm_prepare(io->pcm);
        return err < 0 ? err : (int)pcm->settings.resumeError;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t const doneNs = (int64_t)((__int128)pcm->framesDone * 1000000000 / io->rate);
    int64_t const startNs = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec - doneNs;
    pcm->startedAt.tv_sec = (time_t)(startNs / 1000000000);
    pcm->startedAt.tv_nsec = (long)(startNs % 1000000000);
    pcm->running = 1;
    logEvent(pcm, "resume");
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_RUNNING);
    return armTimer(pcm, 1);
}

static int fakeStop(snd_pcm_ioplug_t* io) {
    struct fake_pcm* pcm = io->private_data;
    pcm->running = 0;
    logEvent(pcm, "stop");
    return armTimer(pcm, 0);
}

static int fakePrepare(snd_pcm_ioplug_t* io) {
    struct fake_pcm* pcm = io->private_data;
    pcm->running = 0;
    pcm->framesDone = 0;
    logEvent(pcm, "prepare");
    return armTimer(pcm, 0);
}

static int fakeHwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t* params) {
    (void)params;
    struct fake_pcm* pcm = io->private_data;
    if (pcm->record) {
        size_t const frameBytes = (size_t)snd_pcm_format_physical_width(io->format) / 8 * io->channels;
        unsigned char* batch = realloc(pcm->recordBatch, RECORD_BATCH_FRAMES * frameBytes);
        if (!batch)
            return -ENOMEM;
        pcm->recordBatch = batch;
    }
    logEvent(pcm, "hw_params access=%s format=%s channels=%u rate=%u period=%lu buffer=%lu",
             snd_pcm_access_name(io->access), snd_pcm_format_name(io->format), io->channels, io->rate,
             (unsigned long)io->period_size, (unsigned long)io->buffer_size);
    return 0;
}

static int fakePollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfds, unsigned nfds, unsigned short* revents) {
    struct fake_pcm* pcm = io->private_data;
    uint64_t expirations;
    while (read(pcm->timer, &expirations, sizeof expirations) > 0) {
    }
    *revents = 0;
    if (io->state == SND_PCM_STATE_SUSPENDED)
        *revents = POLLERR;
    else if (nfds > 0 && (pfds[0].revents & POLLIN))
        *revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
    return 0;
}

static int fakeClose(snd_pcm_ioplug_t* io) {
    struct fake_pcm* pcm = io->private_data;
    holdIfAsked(pcm, HOLD_CLOSE, "close");
    logEvent(pcm, "close");
    if (pcm->record)
        fclose(pcm->record);
    free(pcm->recordBatch);
    close(pcm->timer);
    free(pcm);
    return 0;
}

static int fakeDelay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delay) {
    struct fake_pcm* pcm = io->private_data;
    if (pcm->settings.delayError < 0)
        return (int)pcm->settings.delayError;
    if (pcm->settings.suspendInDelay && pcm->running)
        suspendIfDue(pcm, elapsedFrames(pcm) / io->period_size);
    if (pcm->settings.delayFramesSet)
        *delay = (snd_pcm_sframes_t)pcm->settings.delayFrames;
    else if (io->stream == SND_PCM_STREAM_PLAYBACK)
        *delay = (snd_pcm_sframes_t)(io->appl_ptr - io->hw_ptr);
    else
        *delay = (snd_pcm_sframes_t)(io->hw_ptr - io->appl_ptr);
    return 0;
}

static snd_pcm_ioplug_callback_t const CALLBACKS = {
    .start = fakeStart,
    .stop = fakeStop,
    .pointer = fakePointer,
    .close = fakeClose,
    .hw_params = fakeHwParams,
    .prepare = fakePrepare,
    .poll_revents = fakePollRevents,
    .resume = fakeResume,
};


static int readList(snd_config_t* node, struct uint_list* list, int names) {
    list->count = 0;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, node) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        if (list->count == MAX_LIST)
            return -EINVAL;
        if (names) {
            char const* text;
            if (snd_config_get_string(entry, &text) < 0)
                return -EINVAL;
            int value = -1;
            if (names == 1) {
                for (int a = 0; a <= SND_PCM_ACCESS_LAST; ++a)
                    if (snd_pcm_access_name((snd_pcm_access_t)a) && !strcmp(snd_pcm_access_name((snd_pcm_access_t)a), text))
                        value = a;
            } else {
                value = snd_pcm_format_value(text);
            }
            if (value < 0)
                return -EINVAL;
            list->values[list->count++] = (unsigned)value;
        } else {
            long value;
            if (snd_config_get_integer(entry, &value) < 0)
                return -EINVAL;
            list->values[list->count++] = (unsigned)value;
        }
    }
    return 0;
}

static int readHeldCalls(snd_config_t* node, unsigned* calls) {
    static struct {
        char const* name;
        enum held_call call;
    } const NAMES[] = {{"start", HOLD_START}, {"resume", HOLD_RESUME}, {"close", HOLD_CLOSE}};
    *calls = 0;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, node) {
        char const* text;
        if (snd_config_get_string(snd_config_iterator_entry(i), &text) < 0)
            return -EINVAL;
        unsigned found = 0;
        for (size_t n = 0; n < sizeof NAMES / sizeof NAMES[0]; ++n)
            if (!strcmp(NAMES[n].name, text))
                found = NAMES[n].call;
        if (!found)
            return -EINVAL;
        *calls |= found;
    }
    return 0;
}

static int readSettings(snd_config_t* conf, struct settings* s, char const* direction) {
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* node = snd_config_iterator_entry(i);
        char const* id;
        if (snd_config_get_id(node, &id) < 0)
            continue;
        long value = 0;
        int const isInteger = snd_config_get_integer(node, &value) >= 0;
        int err = 0;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint") || !strcmp(id, "card") ||
            !strcmp(id, "device") || !strcmp(id, "subdevice"))
            continue;
        if (!strcmp(id, "playback") || !strcmp(id, "capture")) {
            if (!strcmp(id, direction))
                err = readSettings(node, s, "");
        } else if (!strcmp(id, "access")) {
            err = readList(node, &s->access, 1);
        } else if (!strcmp(id, "formats")) {
            err = readList(node, &s->formats, 2);
        } else if (!strcmp(id, "channels")) {
            err = readList(node, &s->channels, 0);
        } else if (!strcmp(id, "rates")) {
            err = readList(node, &s->rates, 0);
        } else if (!strcmp(id, "period_frames")) {
            err = readList(node, &s->periodFrames, 0);
        } else if (!strcmp(id, "record") || !strcmp(id, "events") || !strcmp(id, "hold")) {
            char const* text;
            err = snd_config_get_string(node, &text);
            char* const target = !strcmp(id, "record") ? s->record : !strcmp(id, "events") ? s->events : s->hold;
            if (err >= 0)
                snprintf(target, sizeof s->record, "%s", text);
        } else if (!strcmp(id, "hold_calls")) {
            err = readHeldCalls(node, &s->holdCalls);
        } else if (!isInteger) {
            err = -EINVAL;
        } else if (!strcmp(id, "channels_min")) {
            s->channelsMin = (unsigned)value;
        } else if (!strcmp(id, "channels_max")) {
            s->channelsMax = (unsigned)value;
        } else if (!strcmp(id, "period_frames_min")) {
            s->periodFramesMin = (unsigned)value;
        } else if (!strcmp(id, "period_frames_max")) {
            s->periodFramesMax = (unsigned)value;
        } else if (!strcmp(id, "periods_min")) {
            s->periodsMin = (unsigned)value;
        } else if (!strcmp(id, "periods_max")) {
            s->periodsMax = (unsigned)value;
        } else if (!strcmp(id, "buffer_frames_min")) {
            s->bufferFramesMin = (unsigned)value;
        } else if (!strcmp(id, "buffer_frames_max")) {
            s->bufferFramesMax = (unsigned)value;
        } else if (!strcmp(id, "open_error")) {
            s->openError = value;
        } else if (!strcmp(id, "busy_unless_mode")) {
            s->busyUnlessMode = value;
        } else if (!strcmp(id, "xrun_after_periods")) {
            s->xrunAfterPeriods = value;
        } else if (!strcmp(id, "suspend_after_periods")) {
            s->suspendAfterPeriods = value;
        } else if (!strcmp(id, "suspend_in_delay")) {
            s->suspendInDelay = value;
        } else if (!strcmp(id, "resume_error")) {
            s->resumeError = value;
        } else if (!strcmp(id, "hold_skip")) {
            s->holdSkip = value;
        } else if (!strcmp(id, "report_late")) {
            s->reportLate = value;
        } else if (!strcmp(id, "delay_error")) {
            s->delayError = value;
        } else if (!strcmp(id, "delay_frames")) {
            s->delayFrames = value;
            s->delayFramesSet = 1;
        } else {
            err = -EINVAL;
        }
        if (err < 0) {
            SNDERR("fakepcm: bad setting %s", id);
            return -EINVAL;
        }
    }
    return 0;
}

static void defaults(struct settings* s) {
    memset(s, 0, sizeof *s);
    unsigned const access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_RW_NONINTERLEAVED,
                               SND_PCM_ACCESS_MMAP_INTERLEAVED, SND_PCM_ACCESS_MMAP_NONINTERLEAVED};
    s->access.count = 4;
    memcpy(s->access.values, access, sizeof access);
    unsigned const formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_FLOAT_LE};
    s->formats.count = 3;
    memcpy(s->formats.values, formats, sizeof formats);
    s->channelsMin = 1;
    s->channelsMax = 8;
    unsigned const rates[] = {44100, 48000, 96000};
    s->rates.count = 3;
    memcpy(s->rates.values, rates, sizeof rates);
    s->periodFramesMin = 16;
    s->periodFramesMax = 8192;
    s->periodsMin = 2;
    s->periodsMax = 16;
    s->bufferFramesMin = 32;
    s->bufferFramesMax = 65536;
}

static int compareUnsigned(void const* a, void const* b) {
    unsigned const x = *(unsigned const*)a, y = *(unsigned const*)b;
    return x < y ? -1 : x > y;
}

#define MAX_BYTE_VALUES (MAX_LIST * MAX_LIST)

/* Every byte count frames x frame size for the allowed formats and channel counts, ascending. */
static unsigned frameBytesList(struct settings const* s, struct uint_list const* frames, unsigned* values) {
    struct uint_list channels = s->channels;
    if (channels.count == 0)
        for (unsigned c = s->channelsMin; c <= s->channelsMax && channels.count < MAX_LIST; ++c)
            channels.values[channels.count++] = c;
    unsigned n = 0;
    for (unsigned f = 0; f < frames->count; ++f)
        for (unsigned fmt = 0; fmt < s->formats.count; ++fmt)
            for (unsigned c = 0; c < channels.count; ++c) {
                unsigned const width = (unsigned)snd_pcm_format_physical_width((snd_pcm_format_t)s->formats.values[fmt]) / 8;
                unsigned const value = frames->values[f] * channels.values[c] * width;
                int seen = 0;
                for (unsigned k = 0; k < n; ++k)
                    seen |= values[k] == value;
                if (!seen && n < MAX_BYTE_VALUES)
                    values[n++] = value;
            }
    qsort(values, n, sizeof values[0], compareUnsigned);
    return n;
}

static unsigned smallestFrameBytes(struct settings const* s, int largest) {
    unsigned best = 0;
    unsigned const cmin = s->channels.count ? s->channels.values[0] : s->channelsMin;
    unsigned const cmax = s->channels.count ? s->channels.values[s->channels.count - 1] : s->channelsMax;
    for (unsigned fmt = 0; fmt < s->formats.count; ++fmt) {
        unsigned const width = (unsigned)snd_pcm_format_physical_width((snd_pcm_format_t)s->formats.values[fmt]) / 8;
        unsigned const value = width * (largest ? cmax : cmin);
        if (best == 0 || (largest ? value > best : value < best))
            best = value;
    }
    return best;
}

static int applyConstraints(struct fake_pcm* pcm) {
    struct settings const* s = &pcm->settings;
    snd_pcm_ioplug_t* io = &pcm->io;
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, s->access.count, s->access.values);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, s->formats.count, s->formats.values);
    if (err >= 0)
        err = s->channels.count
                  ? snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_CHANNELS, s->channels.count, s->channels.values)
                  : snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, s->channelsMin, s->channelsMax);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_RATE, s->rates.count, s->rates.values);
    if (err >= 0 && s->periodFrames.count) {
        unsigned bytes[MAX_BYTE_VALUES];
        unsigned const n = frameBytesList(s, &s->periodFrames, bytes);
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, n, bytes);
    } else if (err >= 0) {
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES,
                                              s->periodFramesMin * smallestFrameBytes(s, 0),
                                              s->periodFramesMax * smallestFrameBytes(s, 1));
    }
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, s->periodsMin, s->periodsMax);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES,
                                              s->bufferFramesMin * smallestFrameBytes(s, 0),
                                              s->bufferFramesMax * smallestFrameBytes(s, 1));
    return err;
}

SND_PCM_PLUGIN_DEFINE_FUNC(fakepcm) {
    (void)root;
    struct fake_pcm* pcm = calloc(1, sizeof *pcm);
    if (!pcm)
        return -ENOMEM;
    defaults(&pcm->settings);
    int err = readSettings(conf, &pcm->settings, stream == SND_PCM_STREAM_PLAYBACK ? "playback" : "capture");
    if (err < 0) {
        free(pcm);
        return err;
    }
    pcm->io.stream = stream;
    logEvent(pcm, "open mode=%d", mode);
    if (pcm->settings.openError < 0) {
        err = (int)pcm->settings.openError;
    } else if (pcm->settings.busyUnlessMode && (mode & pcm->settings.busyUnlessMode) != pcm->settings.busyUnlessMode) {
        err = -EBUSY;
    }
    if (err < 0) {
        free(pcm);
        return err;
    }
    pcm->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (pcm->timer < 0) {
        err = -errno;
        free(pcm);
        return err;
    }
    if (stream == SND_PCM_STREAM_PLAYBACK && pcm->settings.record[0]) {
        pcm->record = fopen(pcm->settings.record, "ae");
        if (!pcm->record) {
            err = -errno;
            close(pcm->timer);
            free(pcm);
            return err;
        }
    }
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "Fake PCM for tests";
    /* A delay of the test's choosing replaces alsa-lib's own computation. */
    pcm->callbacks = CALLBACKS;
    if (pcm->settings.delayError < 0 || pcm->settings.delayFramesSet || pcm->settings.suspendInDelay)
        pcm->callbacks.delay = fakeDelay;
    pcm->io.callback = &pcm->callbacks;
    pcm->io.private_data = pcm;
    pcm->io.poll_fd = pcm->timer;
    pcm->io.poll_events = POLLIN;
    pcm->io.mmap_rw = 1;
    pcm->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
    err = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (err < 0) {
        if (pcm->record)
            fclose(pcm->record);
        close(pcm->timer);
        free(pcm);
        return err;
    }
    err = applyConstraints(pcm);
    if (err < 0) {
        snd_pcm_ioplug_delete(&pcm->io);
        return err;
    }
    *pcmp = pcm->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(fakepcm);
