// What Korvala's audio thread plays and captures over fake PCMs paced in real time, in every
// access mode and format, and around the end of the ring.

#include "AudioThreadFixture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace engine::alsa::testing {
namespace {

using base::core::SmartPtr;
using engine::host::takeCalls;
using engine::host::testing::CapturedOutput;

struct TransferCase {
    char const* access;
    Format format;
};

std::vector<TransferCase> everyAccessAndFormat() {
    std::vector<TransferCase> cases;
    for (char const* access : ACCESS_MODES)
        for (Format const& format : FORMATS)
            cases.push_back({access, format});
    return cases;
}

std::string caseName(::testing::TestParamInfo<TransferCase> const& info) {
    return std::string(info.param.access) + "_" + info.param.format.name;
}

class AlsaAudioThreadTransfer : public AlsaAudioThread, public ::testing::WithParamInterface<TransferCase> {};

// 2048 frames at 48000 Hz: a period of 43 ms, room enough for a loaded machine.
constexpr int32_t PERIOD = 2048;
constexpr uint64_t RUN_PERIODS = 8;

// What the fake PCM played, decoded independently, is the engine's ramp sample for sample.
TEST_P(AlsaAudioThreadTransfer, PlaysTheRampExactly) {
    TransferCase const& c = GetParam();
    open(std::string("access [ ") + c.access + " ] formats [ " + c.format.name +
             " ] rates [ 48000 ] report_late 1 record \"" + recordPath() + "\"",
         {0, 2, PERIOD, false, 48000});
    mDevice->start();
    ASSERT_TRUE(mCycle.waitForCycles(RUN_PERIODS)) << mCycle.deathMessage();
    mDevice->stop();
    std::vector<int32_t> const samples = decodeRecording(c.format, 2);
    ASSERT_GE(samples.size() / 2, std::size_t(PERIOD) * 3);
    bool const readWrite = isReadWrite(c.access);
    EXPECT_EQ(firstUnexplainedBreak(samples, 2, readWrite ? LEAD_IN_FRAMES : 0, reportedUnderruns(pcmEvents(), "playback")),
              "");
    EXPECT_EQ(mCycle.deathMessage(), "");
}

// Captured frames reach the engine as the fake PCM made them, through the host's copy and
// through a copy of the test's own channel map in two parts.
TEST_P(AlsaAudioThreadTransfer, CapturesThePatternIntoTheMappedChannels) {
    TransferCase const& c = GetParam();
    open(std::string("access [ ") + c.access + " ] formats [ " + c.format.name + " ] rates [ 48000 ] report_late 1",
         {3, 0, PERIOD, true, 48000});
    // Engine channel 0 takes device channel 2, 1 is skipped (negative), 2 takes 0, 3 is skipped
    // (no such device channel); the entries past the buffer's four channels are not served.
    mCycle.mapCapture({2, -1, 0, 3, 1, 1}, 4, 100);
    mDevice->start();
    ASSERT_TRUE(mCycle.waitForCycles(4)) << mCycle.deathMessage();
    mDevice->stop();
    EXPECT_EQ(mCycle.captureMismatches(), 0u) << mCycle.firstMismatch();
    EXPECT_TRUE(captureBreaksExplained(mCycle, pcmEvents())) << mCycle.captureBreaks() << " breaks";
}

// Where a frame of the recording, from the given frame on, is not one frame of the ramp in every
// channel; a frame played twice (as in an underrun on a loaded machine) still is.
std::string firstFrameOffTheRamp(std::vector<int32_t> const& samples, int channels, std::size_t fromFrame) {
    std::size_t const frames = samples.size() / std::size_t(channels);
    if (frames <= fromFrame)
        return "only " + std::to_string(frames) + " frames recorded";
    for (std::size_t j = fromFrame; j < frames; ++j) {
        int32_t const* frame = &samples[j * std::size_t(channels)];
        uint64_t const rampFrame = rampFrameOf(frame[0] / 65536);
        for (int c = 1; c < channels; ++c)
            if (frame[c] != rampValue(rampFrame, unsigned(c)) * 65536)
                return "frame " + std::to_string(j) + " channel " + std::to_string(c) + ": " + std::to_string(frame[c]);
    }
    return "";
}

// A non-interleaved read or write hands alsa-lib one position per device channel, however many
// the device has: every channel of a wide device carries its own samples.
TEST_F(AlsaAudioThread, MovesEveryChannelOfAWideNonInterleavedDevice) {
    constexpr int32_t CHANNELS = 260;
    for (bool const capture : {true, false}) {
        SCOPED_TRACE(capture ? "capture" : "playback");
        RampCycle cycle;
        std::remove(recordPath().c_str());
        open("access [ RW_NONINTERLEAVED ] formats [ S16_LE ] channels [ 260 ] rates [ 48000 ] report_late 1 "
             "record \"" + recordPath() + "\"",
             {capture ? CHANNELS : 0, capture ? 0 : CHANNELS, PERIOD, capture, 48000});
        mDevice->setEngineCycle(&cycle);
        mDevice->start();
        ASSERT_TRUE(cycle.waitForCycles(capture ? 3 : RUN_PERIODS)) << cycle.deathMessage();
        mDevice->stop();
        std::vector<std::string> const events = pcmEvents();
        EXPECT_EQ(cycle.captureMismatches(), 0u) << cycle.firstMismatch();
        EXPECT_TRUE(captureBreaksExplained(cycle, events)) << cycle.captureBreaks() << " breaks";
        if (!capture) {
            EXPECT_EQ(firstUnexplainedBreak(decodeRecording(FORMATS[0], CHANNELS), CHANNELS, PERIOD,
                                            reportedUnderruns(events, "playback")),
                      "");
        }
        mDevice->close();
    }
}

// silenceOutput puts one period of silence ahead of what the engine plays next: on a stopped
// device at once, on a streaming one through the audio thread, after which the ramp goes on.
TEST_F(AlsaAudioThread, SilenceOutputPutsAPeriodOfSilenceAheadOfTheEngine) {
    constexpr int32_t SILENCED_PERIOD = PERIOD;
    for (bool const streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "stopped");
        RampCycle cycle;
        std::remove(recordPath().c_str());
        open("access [ MMAP_INTERLEAVED ] formats [ S16_LE ] rates [ 48000 ] record \"" + recordPath() + "\"",
             {0, 2, SILENCED_PERIOD, true, 48000});
        mDevice->setEngineCycle(&cycle);
        if (!streaming)
            mDevice->silenceOutput();
        mDevice->start();
        ASSERT_TRUE(cycle.waitForCycles(4)) << cycle.deathMessage();
        if (streaming)
            mDevice->silenceOutput();
        ASSERT_TRUE(cycle.waitForCycles(cycle.cycles() + 6)) << cycle.deathMessage();
        mDevice->stop();
        std::vector<int32_t> const samples = decodeRecording(FORMATS[0], 2);
        std::size_t const frames = samples.size() / 2;
        ASSERT_GE(frames, std::size_t(4 * SILENCED_PERIOD));
        auto const isSilent = [&](std::size_t j) { return samples[2 * j] == 0 && samples[2 * j + 1] == 0; };
        if (!streaming) {
            // Silence, then the engine's frames from the first on.
            std::vector<int32_t> const head(samples.begin(), samples.begin() + 2 * 3 * SILENCED_PERIOD);
            EXPECT_EQ(firstRampMismatch(head, 2, true, SILENCED_PERIOD, 0), "");
        } else {
            // Somewhere silence, and around it what the engine played, each frame a frame of the
            // ramp: the ring holds no more than it did, so the silence takes the place of frames.
            std::vector<int32_t> played;
            std::size_t silent = 0;
            for (std::size_t j = 0; j < frames; ++j) {
                if (isSilent(j)) {
                    ++silent;
                    continue;
                }
                played.push_back(samples[2 * j]);
                played.push_back(samples[2 * j + 1]);
            }
            EXPECT_GT(silent, 0u);
            EXPECT_EQ(firstFrameOffTheRamp(played, 2, 0), "");
        }
        EXPECT_EQ(cycle.deathMessage(), "");
        mDevice->close();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAccessModeAndFormat, AlsaAudioThreadTransfer, ::testing::ValuesIn(everyAccessAndFormat()),
                         caseName);

// A ring of three periods, each direction on its own, the capture also copied in two parts split
// inside the period. (alsa-lib's external PCMs keep a whole number of periods in the ring, so a
// period never straddles its end here.)
TEST_F(AlsaAudioThread, WrapsAroundARingOfThreePeriods) {
    for (char const* access : {"MMAP_INTERLEAVED", "MMAP_NONINTERLEAVED"})
        for (bool const capture : {true, false}) {
            SCOPED_TRACE(std::string(access) + (capture ? " capture" : " playback"));
            RampCycle cycle;
            std::remove(recordPath().c_str());
            open(std::string("access [ ") + access +
                     " ] formats [ S24_3LE ] channels [ 2 ] rates [ 96000 ] period_frames [ 1024 ] "
                     "buffer_frames_min 3072 buffer_frames_max 3072 report_late 1 record \"" +
                     recordPath() + "\"",
                 {capture ? 2 : 0, capture ? 0 : 2, 1024, capture});
            for (std::string const& event : mOpenEvents) {
                if (event.find("hw_params") != std::string::npos) {
                    EXPECT_NE(event.find("period=1024 buffer=3072"), std::string::npos) << event;
                }
            }
            mDevice->setEngineCycle(&cycle);
            cycle.mapCapture({1, 0}, 2, 700);
            mDevice->start();
            ASSERT_TRUE(cycle.waitForCycles(8)) << cycle.deathMessage();
            mDevice->close();
            std::vector<std::string> const events = pcmEvents();
            EXPECT_EQ(cycle.captureMismatches(), 0u) << cycle.firstMismatch();
            EXPECT_TRUE(captureBreaksExplained(cycle, events)) << cycle.captureBreaks() << " breaks";
            if (capture)
                continue;
            std::vector<int32_t> const samples = decodeRecording(FORMATS[9], 2);
            ASSERT_GE(samples.size() / 2, 1024u * 4);
            EXPECT_EQ(firstUnexplainedBreak(samples, 2, 0, reportedUnderruns(events, "playback")), "");
        }
}

}  // namespace
}  // namespace engine::alsa::testing
