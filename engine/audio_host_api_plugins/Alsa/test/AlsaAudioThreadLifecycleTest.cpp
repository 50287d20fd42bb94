// Korvala's audio thread over fake PCMs: recovery from underruns and suspends, the timestamps,
// the failures that end the thread, stopping, and the thread's lifetime against the device's.

#include "AudioThreadFixture.h"
#include "PcmHold.h"

#include "WaitFor.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::alsa::testing {
namespace {

using base::core::SmartPtr;
using engine::host::takeCalls;
using engine::host::testing::CapturedOutput;

using base::core::testing::waitFor;

// Threads of this process named as the audio thread.
int audioThreads() { return threadCount("AlsaPcm"); }

bool contains(std::vector<std::string> const& lines, std::string const& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

Format const S16_LE = {"S16_LE", "-e signed-integer -b 16 -L"};

// An underrun or a suspend reported by the PCM is recovered on the thread: the stream is
// prepared (or resumed) and started again, and the ramp goes on. A suspend met in the middle of
// a period's work on hardware that cannot resume leaves a prepared stream, which must be started
// again too.
TEST_F(AlsaAudioThread, RecoversFromUnderrunsAndSuspends) {
    char const* const SUSPEND_WITHOUT_RESUME = "suspend_after_periods 3 suspend_in_delay 1 resume_error -38";
    std::vector<std::string> const PREPARED_AFTER_SUSPEND = {"playback suspend", "playback resume failed",
                                                             "playback prepare", "playback start"};
    struct Case {
        char const* access;
        char const* fault;
        std::vector<std::string> events;
    } const cases[] = {
        {"MMAP_INTERLEAVED", "xrun_after_periods 3", {"playback xrun", "playback prepare", "playback start"}},
        {"RW_INTERLEAVED", "xrun_after_periods 3", {"playback xrun", "playback prepare", "playback start"}},
        {"MMAP_NONINTERLEAVED", "suspend_after_periods 3", {"playback suspend", "playback resume"}},
        {"RW_NONINTERLEAVED", "suspend_after_periods 3", {"playback suspend", "playback resume"}},
        {"MMAP_INTERLEAVED", SUSPEND_WITHOUT_RESUME, PREPARED_AFTER_SUSPEND},
        {"RW_INTERLEAVED", SUSPEND_WITHOUT_RESUME, PREPARED_AFTER_SUSPEND},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.access) + " " + c.fault);
        RampCycle cycle;
        std::remove(recordPath().c_str());
        open(std::string("access [ ") + c.access + " ] formats [ S16_LE ] rates [ 96000 ] report_late 1 " + c.fault +
                 " record \"" + recordPath() + "\"",
             {0, 2, 1024, false});
        mDevice->setEngineCycle(&cycle);
        mDevice->start();
        ASSERT_TRUE(cycle.waitForCycles(12)) << cycle.deathMessage();
        mDevice->stop();
        std::vector<std::string> const events = pcmEvents();
        auto at = events.begin();
        for (std::string const& wanted : c.events) {
            at = std::find(at, events.end(), wanted);
            EXPECT_NE(at, events.end()) << wanted << " missing or out of order";
        }
        EXPECT_EQ(cycle.deathMessage(), "");
        // Every break in the ramp is the fault's, or an underrun of a loaded machine that the PCM
        // reported.
        EXPECT_EQ(firstUnexplainedBreak(decodeRecording(S16_LE, 2), 2, isReadWrite(c.access) ? LEAD_IN_FRAMES : 0,
                                        reportedUnderruns(events, "playback")),
                  "");
        mDevice->close();
    }
}

std::string const TIMESTAMP_FAILED = "error ALSA: snd_pcm_htimestamp() or snd_pcm_delay() failed, which is critical for "
                                     "timing accuracy. Fallback to approximate timing.";

// Each block's timestamp is the moment it will be heard: the PCM's time stamp plus the delay.
// A negative delay counts as none; a failing call switches to approximate timing (0) for good.
TEST_F(AlsaAudioThread, TimestampsEachBlock) {
    constexpr long SECOND = 1000000000L;
    struct Case {
        char const* name;
        char const* settings;
        bool approximate;
        long earliest;  // timestamp minus the clock at the cycle, in ns; both 0: the timestamp is 0
        long latest;
    } const cases[] = {
        {"the PCM's own delay", "", false, -SECOND / 10, SECOND / 2},
        {"a delay of one second", "delay_frames 96000", false, SECOND / 2, 3 * SECOND / 2},
        {"a negative delay counts as none", "delay_frames -96000", false, -SECOND / 10, SECOND / 10},
        {"a failing delay falls back", "delay_error -5", false, 0, 0},
        {"approximate timing", "", true, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RampCycle cycle;
        open(std::string("access [ MMAP_INTERLEAVED ] rates [ 96000 ] ") + c.settings, {0, 2, 512, c.approximate});
        mDevice->setEngineCycle(&cycle);
        CapturedOutput output;
        mDevice->start();
        bool const ran = cycle.waitForCycles(6);
        mDevice->stop();
        output.stop();
        ASSERT_TRUE(ran) << cycle.deathMessage();
        std::vector<std::string> const lines = engine::host::testing::describe(output.logLines());
        bool const expectFallback = std::string(c.settings).find("delay_error") != std::string::npos;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), TIMESTAMP_FAILED), expectFallback ? 1 : 0);
        for (RampCycle::Stamp const& stamp : cycle.stamps()) {
            if (c.earliest == 0 && c.latest == 0) {
                EXPECT_EQ(stamp.timestamp, 0);
                continue;
            }
            EXPECT_GE(stamp.timestamp - stamp.now, c.earliest);
            EXPECT_LE(stamp.timestamp - stamp.now, c.latest);
        }
        mDevice->close();
    }
}

// A failure on the thread is logged, closes both PCMs and reaches the host once; the device
// opens and runs again afterwards.
TEST_F(AlsaAudioThread, EndsOnAFailureAndTellsTheHost) {
    struct Case {
        char const* name;
        char const* settings;
        Wishes wishes;
        char const* message;
    } const cases[] = {
        {"mixed access modes", "capture { access [ RW_INTERLEAVED ] } playback { access [ MMAP_INTERLEAVED ] }",
         {2, 2, 256, false}, "No I/O method selected for ALSA"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RampCycle cycle;
        open(c.settings, c.wishes);
        mDevice->setEngineCycle(&cycle);
        CapturedOutput output;
        mDevice->start();
        bool const died = cycle.waitForDeath();
        bool const closed = waitFor([&] {
            std::vector<std::string> const events = pcmEvents();
            return contains(events, "capture close");
        });
        output.stop();
        ASSERT_TRUE(died);
        EXPECT_TRUE(closed);
        EXPECT_EQ(cycle.deathMessage(), c.message);
        EXPECT_TRUE(contains(takeCalls(), std::string("IoDevice::audioThreadDied ") + c.message + " false 0"));
        EXPECT_TRUE(contains(engine::host::testing::describe(output.logLines()), std::string("error ") + c.message));

        // A thread that has ended is no running thread: a new start gets a new one, whose
        // failure on the closed PCMs the host hears of too, even while the last one finishes.
        for (int restart = 0; restart < 5; ++restart) {
            RampCycle restarted;
            mDevice->setEngineCycle(&restarted);
            CapturedOutput restartOutput;
            mDevice->start();
            bool const diedAgain = restarted.waitForDeath();
            restartOutput.stop();
            ASSERT_TRUE(diedAgain) << "restart " << restart;
            EXPECT_EQ(restarted.deathMessage(), c.message);
        }

        mDevice->close();
        if (c.wishes.outputs == 0)
            continue;
        mAlsa.setPcm("");
        RampCycle again;
        mDevice->setEngineCycle(&again);
        CapturedOutput quiet;
        mDevice->doOpen();
        quiet.stop();
        mDevice->start();
        EXPECT_TRUE(again.waitForCycles(2)) << again.deathMessage();
        mDevice->close();
    }
}

// An exception of any kind out of the engine cycle ends the thread like a failure of its own: the
// host hears of it once, with its text, and the PCMs are closed; the process goes on.
TEST_F(AlsaAudioThread, AnyExceptionFromTheEngineEndsTheThreadAndTellsTheHost) {
    struct Case {
        char const* name;
        void (*hook)(uint64_t cycle);
        char const* message;
    } const cases[] = {
        {"a standard exception", [](uint64_t cycle) { if (cycle == 3) throw std::runtime_error("engine gave up"); },
         "engine gave up"},
        {"the core's IOException",
         [](uint64_t cycle) { if (cycle == 3) throw base::core::IOException(base::core::String("engine I/O failed")); },
         "engine I/O failed"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RampCycle cycle;
        cycle.setOnCycle(c.hook);
        open("access [ MMAP_INTERLEAVED ] rates [ 96000 ]", {0, 2, 256, false});
        mDevice->setEngineCycle(&cycle);
        CapturedOutput output;
        mDevice->start();
        bool const died = cycle.waitForDeath();
        bool const closed = waitFor([&] { return contains(pcmEvents(), "playback close"); });
        mDevice->stop();
        output.stop();
        ASSERT_TRUE(died);
        EXPECT_TRUE(closed);
        EXPECT_EQ(cycle.deathMessage(), c.message);
        std::vector<std::string> const calls = takeCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("IoDevice::audioThreadDied ") + c.message + " false 0"), 1);
        mDevice->close();
    }
}

// A device started without a successful open has no PCM to wait on: its thread ends at once and
// tells the host, whatever the record asks for, rather than running the engine without pause.
TEST_F(AlsaAudioThread, StartedWithoutAnOpenEndsAndTellsTheHost) {
    struct Case {
        char const* name;
        Wishes wishes;
    } const cases[] = {
        {"both directions", {2, 2, 256, false}},
        {"no direction, approximate timing", {0, 0, 256, true}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto& record = selectDevice(FakeAlsaSystem::DEFAULT_DEVICE_ID);
        record.setInputCount(c.wishes.inputs);
        record.setOutputCount(c.wishes.outputs);
        record.setBlockSize(c.wishes.blockSize);
        record.setApproximateTiming(c.wishes.approximateTiming);
        RampCycle cycle;
        CapturedOutput quiet;
        mDevice = createDevice();
        mDevice->setEngineCycle(&cycle);
        mDevice->start();
        bool const died = cycle.waitForDeath();
        mDevice->close();
        quiet.stop();
        EXPECT_TRUE(died);
        EXPECT_EQ(cycle.deathMessage(), "ALSA PCM is closed");
        EXPECT_EQ(cycle.cycles(), 0u);
    }
}

// stop returns once the turn in progress is done, within about a period; nothing runs after it.
TEST_F(AlsaAudioThread, StopEndsTheThreadWithinAboutAPeriod) {
    for (char const* access : {"MMAP_INTERLEAVED", "RW_INTERLEAVED"}) {
        SCOPED_TRACE(access);
        RampCycle cycle;
        // 4096 frames at 44100 Hz: a period of 93 ms.
        open(std::string("access [ ") + access + " ] rates [ 44100 ]", {2, 2, 4096, false, 44100});
        mDevice->setEngineCycle(&cycle);
        mDevice->start();
        ASSERT_TRUE(cycle.waitForCycles(2)) << cycle.deathMessage();
        auto const before = std::chrono::steady_clock::now();
        mDevice->stop();
        auto const took = std::chrono::steady_clock::now() - before;
        uint64_t const cycles = cycle.cycles();
        // Generous: a stop that waited for nothing would take a period and a little.
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_EQ(audioThreads(), 0);
        EXPECT_EQ(cycle.cycles(), cycles);
        mDevice->close();
    }
}

using EndDevice = void (*)(SmartPtr<engine::IoDevice>& device);
void stopDevice(SmartPtr<engine::IoDevice>& device) { device->stop(); }
void closeDevice(SmartPtr<engine::IoDevice>& device) { device->close(); }
void abortDevice(SmartPtr<engine::IoDevice>& device) { device->abort(); }
void releaseDevice(SmartPtr<engine::IoDevice>& device) { device.reset(); }

// After an underrun or an overrun the thread starts the stream again, and a mapped stream
// suspended during an engine cycle is resumed; a peer that answers neither keeps the thread
// waiting, not the host. Every way to end the thread returns within a bound, the host hears of
// no failure, the thread ends once the peer answers, and the device opens and runs again.
TEST_F(AlsaAudioThread, EndsWithinABoundAThreadWhosePeerStopsAnsweringAfterARecovery) {
    char const* const RESTARTED = " xrun_after_periods 6 hold_calls [ start ] hold_skip 1";
    struct Case {
        char const* name;
        std::string settings;
        Wishes wishes;
        char const* held;
        EndDevice end;
    } const cases[] = {
        {"read/write playback, stop", std::string("access [ RW_INTERLEAVED ]") + RESTARTED, {0, 2, 256, false},
         "playback start held", stopDevice},
        {"non-interleaved read/write playback, close", std::string("access [ RW_NONINTERLEAVED ]") + RESTARTED,
         {0, 2, 256, false}, "playback start held", closeDevice},
        {"read/write capture, abort", std::string("access [ RW_INTERLEAVED ]") + RESTARTED, {2, 0, 256, false},
         "capture start held", abortDevice},
        {"non-interleaved read/write capture, the host's last release",
         std::string("access [ RW_NONINTERLEAVED ]") + RESTARTED, {2, 0, 256, false}, "capture start held",
         releaseDevice},
        {"read/write capture and playback, stop", std::string("access [ RW_INTERLEAVED ] capture {") + RESTARTED + " }",
         {2, 2, 256, false}, "capture start held", stopDevice},
        {"mapped playback, stop", std::string("access [ MMAP_INTERLEAVED ]") + RESTARTED, {0, 2, 256, false},
         "playback start held", stopDevice},
        {"mapped playback suspended in an engine cycle, close",
         "access [ MMAP_INTERLEAVED ] suspend_after_periods 3 suspend_in_delay 1 hold_calls [ resume ]",
         {0, 2, 256, false}, "playback resume held", closeDevice},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RampCycle cycle;
        open(c.settings + " hold \"" + mAlsa.holdPath() + "\"", c.wishes);
        mDevice->setEngineCycle(&cycle);
        CapturedOutput output;
        bool held;
        std::chrono::steady_clock::duration took;
        bool releasedByWatchdog;
        {
            PcmHold hold(mAlsa, std::chrono::seconds(6));
            mDevice->start();
            held = mAlsa.waitForPcmEvent(c.held);
            auto const before = std::chrono::steady_clock::now();
            c.end(mDevice);
            took = std::chrono::steady_clock::now() - before;
            releasedByWatchdog = hold.releasedByWatchdog();
        }
        bool const threadEnded = waitFor([] { return audioThreads() == 0; });
        output.stop();
        ASSERT_TRUE(held) << "the thread never met the held call";
        EXPECT_FALSE(releasedByWatchdog);
        EXPECT_LT(took, std::chrono::seconds(2))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_TRUE(threadEnded);
        EXPECT_EQ(cycle.deathMessage(), "");
        std::vector<std::string> const lines = engine::host::testing::describe(output.logLines());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isLetGoLine), 1);
        if (!mDevice)
            continue;
        EXPECT_EQ(reopenFailure(), "");
    }
}

// The engine may stop, close, abort or reopen its own device inside its cycle: the thread ends
// after that cycle without touching the PCMs again, and that is no failure to tell the host of. A
// reopen there that fails leaves the device closed, and the host's copy of that cycle's output
// finds nothing to copy into; one to a shorter period takes no more of that copy than it holds.
TEST_F(AlsaAudioThread, AnEngineCycleThatEndsItsOwnDeviceIsNoFailure) {
    struct EndingCycle : RampCycle {
        void run(engine::IoDevice& device, engine::AudioBuffer const& input, engine::AudioBuffer& output,
                 unsigned frames, long timestampNs) override {
            RampCycle::run(device, input, output, frames, timestampNs);
            if (cycles() == 3)
                end(device);
        }
        void (*end)(engine::IoDevice& device) = nullptr;
    };
    auto const reopen = [](engine::IoDevice& device) {
        try {
            device.doOpen();
        } catch (base::core::IOException const&) {
            // The engine goes on without its device.
        }
    };
    char const* const OPENS_FAIL = "open_error -16";
    // The host still copies the cycle's 256 frames once the reopen has made the period 64.
    char const* const SHORTER_PERIODS = "formats [ S32_LE ] channels [ 2 ] period_frames [ 64 ] periods_max 2";
    struct Case {
        char const* access;
        char const* name;
        void (*end)(engine::IoDevice& device);
        char const* laterOpens;  // what the fake PCM adds for the opens after the first, if anything
    } const cases[] = {
        {"MMAP_INTERLEAVED", "close", [](engine::IoDevice& device) { device.close(); }, nullptr},
        {"MMAP_NONINTERLEAVED", "abort", [](engine::IoDevice& device) { device.abort(); }, nullptr},
        {"RW_INTERLEAVED", "close", [](engine::IoDevice& device) { device.close(); }, nullptr},
        {"RW_NONINTERLEAVED", "abort", [](engine::IoDevice& device) { device.abort(); }, nullptr},
        {"MMAP_INTERLEAVED", "stop", [](engine::IoDevice& device) { device.stop(); }, nullptr},
        {"RW_INTERLEAVED", "reopen", reopen, nullptr},
        {"RW_INTERLEAVED", "reopen that fails", reopen, OPENS_FAIL},
        {"RW_NONINTERLEAVED", "reopen that fails", reopen, OPENS_FAIL},
        {"MMAP_NONINTERLEAVED", "reopen that fails", reopen, OPENS_FAIL},
        {"RW_INTERLEAVED", "reopen to a shorter period", reopen, SHORTER_PERIODS},
        {"RW_NONINTERLEAVED", "reopen to a shorter period", reopen, SHORTER_PERIODS},
        {"MMAP_INTERLEAVED", "reopen to a shorter period", reopen, SHORTER_PERIODS},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.access) + " " + c.name);
        EndingCycle cycle;
        cycle.end = c.end;
        std::string const settings = std::string("access [ ") + c.access + " ] rates [ 96000 ]";
        open(settings, {2, 2, 256, false});
        if (c.laterOpens)
            mAlsa.setPcm(settings + " " + c.laterOpens);
        mDevice->setEngineCycle(&cycle);
        CapturedOutput output;
        mDevice->start();
        bool const ended = waitFor([&] { return cycle.cycles() >= 3 && audioThreads() == 0; });
        output.stop();
        EXPECT_TRUE(ended) << cycle.deathMessage();
        EXPECT_EQ(cycle.cycles(), 3u);
        EXPECT_EQ(cycle.deathMessage(), "");
        std::vector<std::string> const calls = takeCalls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](std::string const& call) { return call.rfind("IoDevice::audioThreadDied", 0) == 0; }),
                  0);
        mAlsa.setPcm(settings);
        EXPECT_EQ(reopenFailure(), "");
    }
}

// One audio thread per device, whatever the host calls in whatever order; every way of ending
// the thread joins it before the PCMs it uses are closed.
TEST_F(AlsaAudioThread, KeepsOneThreadThroughStartsStopsAndReopens) {
    RampCycle& cycle = mCycle;
    open("access [ MMAP_NONINTERLEAVED ] rates [ 96000 ]", {2, 2, 64, false});
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        uint64_t const cycles = cycle.cycles();
        mDevice->start();
        mDevice->start();
        ASSERT_TRUE(cycle.waitForCycles(cycles + 1 + uint64_t(round % 3))) << cycle.deathMessage();
        EXPECT_EQ(audioThreads(), 1);
        CapturedOutput quiet;
        switch (round % 4) {
        case 0: mDevice->stop(); break;
        case 1: mDevice->close(); mDevice->doOpen(); break;
        case 2: mDevice->abort(); mDevice->doOpen(); break;
        case 3: mDevice->doOpen(); break;  // on a running device
        }
        quiet.stop();
        EXPECT_EQ(audioThreads(), 0);
    }
    EXPECT_EQ(cycle.deathMessage(), "");
}

// A device that the host let go of while its thread ran lives until the thread ends; when that
// ends on a failure the device goes away on the thread, which does not wait for itself.
TEST_F(AlsaAudioThread, ADeviceReleasedWhileItsThreadRunsGoesAwayWithTheThread) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        RampCycle cycle;
        SmartPtr<engine::IoDevice> device =
            open("capture { access [ RW_INTERLEAVED ] } playback { access [ MMAP_INTERLEAVED ] }", {2, 2, 64, false});
        mDevice.reset();
        device->setEngineCycle(&cycle);
        CapturedOutput quiet;
        device->start();
        device.reset();
        std::vector<std::string> calls;
        bool const deleted = waitFor([&] {
            std::vector<std::string> const more = takeCalls();
            calls.insert(calls.end(), more.begin(), more.end());
            return contains(calls, "IoDevice::doDeleteObject");
        });
        quiet.stop();
        EXPECT_TRUE(deleted);
        EXPECT_EQ(cycle.deathMessage(), "No I/O method selected for ALSA");
        EXPECT_TRUE(waitFor([] { return audioThreads() == 0; }));
    }
}

}  // namespace
}  // namespace engine::alsa::testing
