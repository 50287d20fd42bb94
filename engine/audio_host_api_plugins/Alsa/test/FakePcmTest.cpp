// The fake PCM itself, driven by alsa-lib's own calls the way any program drives a sound card:
// what is played arrives in its record in every access mode, capture delivers its pattern, and
// an underrun or a suspend is reported once and can be recovered from.

#include "FakeAlsaSystem.h"

#include "TempDirectory.h"
#include "WaitFor.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace engine::alsa::testing {
namespace {

constexpr unsigned RATE = 48000;
constexpr unsigned CHANNELS = 2;
constexpr snd_pcm_uframes_t PERIOD = 240;

struct Pcm {
    snd_pcm_t* handle = nullptr;
    ~Pcm() {
        if (handle)
            snd_pcm_close(handle);
    }
};

using base::core::testing::waitFor;

// The test's own waits on the PCM have deadlines: it is non-blocking, and each call that cannot go
// on is followed by a bounded wait for the PCM.
void makeNonBlocking(snd_pcm_t* pcm) { ASSERT_GE(snd_pcm_nonblock(pcm, 1), 0); }

void writeAll(snd_pcm_t* pcm, std::vector<int16_t> const& samples) {
    snd_pcm_uframes_t const frames = samples.size() / CHANNELS;
    snd_pcm_uframes_t done = 0;
    snd_pcm_sframes_t failure = 0;
    bool const written = waitFor([&] {
        snd_pcm_sframes_t const result = snd_pcm_writei(pcm, samples.data() + done * CHANNELS, frames - done);
        if (result > 0)
            done += snd_pcm_uframes_t(result);
        else if (result == -EAGAIN)
            snd_pcm_wait(pcm, 100);
        else
            failure = result;
        return done == frames || failure < 0;
    });
    ASSERT_TRUE(written) << done << " of " << frames << " frames written";
    ASSERT_EQ(failure, 0) << snd_strerror(int(failure));
}

// Plays out what was written; the stream is back in SETUP when it is done.
void drainWithin(snd_pcm_t* pcm) {
    int const err = snd_pcm_drain(pcm);
    ASSERT_TRUE(err == 0 || err == -EAGAIN) << snd_strerror(err);
    EXPECT_TRUE(waitFor([&] {
        snd_pcm_wait(pcm, 100);
        snd_pcm_avail_update(pcm);
        return snd_pcm_state(pcm) != SND_PCM_STATE_DRAINING;
    })) << "still draining";
    EXPECT_EQ(snd_pcm_state(pcm), SND_PCM_STATE_SETUP);
}

void configure(snd_pcm_t* pcm, snd_pcm_access_t access, unsigned periods = 4) {
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    ASSERT_GE(snd_pcm_hw_params_any(pcm, params), 0);
    ASSERT_GE(snd_pcm_hw_params_set_access(pcm, params, access), 0);
    ASSERT_GE(snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE), 0);
    ASSERT_GE(snd_pcm_hw_params_set_channels(pcm, params, CHANNELS), 0);
    ASSERT_GE(snd_pcm_hw_params_set_rate(pcm, params, RATE, 0), 0);
    ASSERT_GE(snd_pcm_hw_params_set_period_size(pcm, params, PERIOD, 0), 0);
    ASSERT_GE(snd_pcm_hw_params_set_periods(pcm, params, periods, 0), 0);
    ASSERT_GE(snd_pcm_hw_params(pcm, params), 0);
    // Playback starts when the test says so, not on the first write.
    snd_pcm_sw_params_t* software;
    snd_pcm_sw_params_alloca(&software);
    ASSERT_GE(snd_pcm_sw_params_current(pcm, software), 0);
    ASSERT_GE(snd_pcm_sw_params_set_start_threshold(pcm, software, PERIOD * periods), 0);
    ASSERT_GE(snd_pcm_sw_params(pcm, software), 0);
}

// Interleaved 16-bit frames that differ everywhere.
std::vector<int16_t> tone(snd_pcm_uframes_t frames) {
    std::vector<int16_t> samples(frames * CHANNELS);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 37 - 20000);
    return samples;
}

// Writes frames in the given access mode, one period per call, into a buffer that has room for
// all of them (the stream is not started yet).
void play(snd_pcm_t* pcm, snd_pcm_access_t access, std::vector<int16_t> const& samples) {
    snd_pcm_uframes_t const frames = samples.size() / CHANNELS;
    for (snd_pcm_uframes_t done = 0; done < frames;) {
        snd_pcm_uframes_t n = std::min(PERIOD, frames - done);
        int16_t const* from = samples.data() + done * CHANNELS;
        snd_pcm_sframes_t written = 0;
        if (access == SND_PCM_ACCESS_RW_INTERLEAVED) {
            written = snd_pcm_writei(pcm, from, n);
        } else if (access == SND_PCM_ACCESS_RW_NONINTERLEAVED) {  // one plane per channel
            std::vector<int16_t> planes[CHANNELS];
            void* pointers[CHANNELS];
            for (unsigned c = 0; c < CHANNELS; ++c) {
                for (snd_pcm_uframes_t i = 0; i < n; ++i)
                    planes[c].push_back(from[i * CHANNELS + c]);
                pointers[c] = planes[c].data();
            }
            written = snd_pcm_writen(pcm, pointers, n);
        } else {
            snd_pcm_channel_area_t const* areas;
            snd_pcm_uframes_t offset;
            ASSERT_GE(snd_pcm_mmap_begin(pcm, &areas, &offset, &n), 0);
            for (snd_pcm_uframes_t i = 0; i < n; ++i)
                for (unsigned c = 0; c < CHANNELS; ++c)
                    std::memcpy(static_cast<char*>(areas[c].addr) + (areas[c].first + (offset + i) * areas[c].step) / 8,
                                &from[i * CHANNELS + c], sizeof(int16_t));
            written = snd_pcm_mmap_commit(pcm, offset, n);
        }
        ASSERT_GT(written, 0) << snd_strerror(int(written));
        done += snd_pcm_uframes_t(written);
    }
}

TEST(FakePcm, RecordsWhatIsPlayedInEveryAccessMode) {
    struct Case {
        char const* name;
        snd_pcm_access_t access;
    } const cases[] = {
        {"RW_INTERLEAVED", SND_PCM_ACCESS_RW_INTERLEAVED},
        {"RW_NONINTERLEAVED", SND_PCM_ACCESS_RW_NONINTERLEAVED},
        {"MMAP_INTERLEAVED", SND_PCM_ACCESS_MMAP_INTERLEAVED},
        {"MMAP_NONINTERLEAVED", SND_PCM_ACCESS_MMAP_NONINTERLEAVED},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAlsaSystem alsa;
        alsa.setPcm("record \"" + alsa.file("played.raw") + "\"");
        Pcm pcm;
        ASSERT_GE(snd_pcm_open(&pcm.handle, "hw:0,0", SND_PCM_STREAM_PLAYBACK, 0), 0);
        configure(pcm.handle, c.access, 16);
        std::vector<int16_t> const samples = tone(PERIOD * 10);
        play(pcm.handle, c.access, samples);
        ASSERT_GE(snd_pcm_start(pcm.handle), 0);
        makeNonBlocking(pcm.handle);
        drainWithin(pcm.handle);
        std::string const played = base::core::testing::readFileBytes(alsa.file("played.raw"));
        ASSERT_EQ(played.size(), samples.size() * sizeof(int16_t));
        EXPECT_EQ(std::memcmp(played.data(), samples.data(), played.size()), 0);
    }
}

TEST(FakePcm, CaptureDeliversItsPattern) {
    FakeAlsaSystem alsa;
    Pcm pcm;
    ASSERT_GE(snd_pcm_open(&pcm.handle, "hw:0,0", SND_PCM_STREAM_CAPTURE, 0), 0);
    configure(pcm.handle, SND_PCM_ACCESS_RW_INTERLEAVED, 16);
    ASSERT_GE(snd_pcm_start(pcm.handle), 0);
    makeNonBlocking(pcm.handle);
    std::vector<int16_t> samples(PERIOD * 3 * CHANNELS);
    snd_pcm_uframes_t done = 0;
    snd_pcm_sframes_t failure = 0;
    bool const read = waitFor([&] {
        snd_pcm_sframes_t const result = snd_pcm_readi(pcm.handle, samples.data() + done * CHANNELS, PERIOD * 3 - done);
        if (result > 0)
            done += snd_pcm_uframes_t(result);
        else if (result == -EAGAIN)
            snd_pcm_wait(pcm.handle, 100);
        else
            failure = result;
        return done == PERIOD * 3 || failure < 0;
    });
    ASSERT_TRUE(read) << done << " frames read";
    ASSERT_EQ(failure, 0) << snd_strerror(int(failure));
    for (unsigned frame = 0; frame < PERIOD * 3; ++frame)
        for (unsigned channel = 0; channel < CHANNELS; ++channel)
            ASSERT_EQ(samples[frame * CHANNELS + channel], int16_t(int32_t((frame * 7 + channel * 1000) % 65536) - 32768))
                << "frame " << frame << " channel " << channel;
}

// The fake reports the event once the stream has run that many periods; the usual recovery
// brings the stream back.
TEST(FakePcm, ReportsAnUnderrunOrASuspendOnceAndRecovers) {
    struct Case {
        char const* setting;
        snd_pcm_state_t state;
        int error;
        snd_pcm_state_t recovered;  // an underrun needs a new start, a suspended stream resumes
    } const cases[] = {
        {"xrun_after_periods 2", SND_PCM_STATE_XRUN, -EPIPE, SND_PCM_STATE_PREPARED},
        {"suspend_after_periods 2", SND_PCM_STATE_SUSPENDED, -ESTRPIPE, SND_PCM_STATE_RUNNING},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.setting);
        FakeAlsaSystem alsa;
        alsa.setPcm(c.setting);
        Pcm pcm;
        ASSERT_GE(snd_pcm_open(&pcm.handle, "hw:0,0", SND_PCM_STREAM_PLAYBACK, 0), 0);
        configure(pcm.handle, SND_PCM_ACCESS_RW_INTERLEAVED);
        makeNonBlocking(pcm.handle);
        std::vector<int16_t> const samples = tone(PERIOD * 4);
        writeAll(pcm.handle, samples);
        // Reported by the pointer, which every avail update asks.
        EXPECT_TRUE(base::core::testing::waitFor([&] {
            snd_pcm_wait(pcm.handle, 100);
            snd_pcm_avail_update(pcm.handle);
            return snd_pcm_state(pcm.handle) != SND_PCM_STATE_RUNNING;
        }));
        EXPECT_EQ(snd_pcm_state(pcm.handle), c.state);
        ASSERT_GE(snd_pcm_recover(pcm.handle, c.error, 1), 0);
        EXPECT_EQ(snd_pcm_state(pcm.handle), c.recovered);
        writeAll(pcm.handle, samples);
        drainWithin(pcm.handle);
    }
}

}  // namespace
}  // namespace engine::alsa::testing
