// Korvala's audio thread over alsa-lib's own PCMs: pulse over a private PulseAudio server (held
// stopped where a test needs a peer that takes no data), plug over pulse, and file over null.

#include "AudioThreadFixture.h"
#include "FrozenServer.h"
#include "PulseServer.h"

#include "WaitFor.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace engine::alsa::testing {
namespace {

using base::core::SmartPtr;
using base::core::testing::waitFor;
using engine::host::takeCalls;
using engine::host::testing::CapturedOutput;
using zul::preferences::testing::PulseServer;
using Clock = std::chrono::steady_clock;

constexpr int32_t PERIOD = 256;
Wishes const PLAYBACK = {0, 2, PERIOD, false, 48000};

class AlsaOverRealPeers : public AlsaAudioThread {
protected:
    void openOnPulse(char const* definition = "type pulse") {
        mAlsa.setHardwareChain(definition);
        openConfigured(PLAYBACK);
    }

    PulseServer mServer;
};

// However long the PCM takes no data, stop, close and abort end the thread and return within a
// period and a small bound; nothing is reported for so short a stall.
TEST_F(AlsaOverRealPeers, StopCloseAndAbortReturnWhileThePeerTakesNoData) {
    struct Case {
        char const* name;
        void (*end)(engine::IoDevice& device);
    } const cases[] = {
        {"stop", [](engine::IoDevice& device) { device.stop(); }},
        {"close", [](engine::IoDevice& device) { device.close(); }},
        {"abort", [](engine::IoDevice& device) { device.abort(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RampCycle cycle;
        openOnPulse();
        mDevice->setEngineCycle(&cycle);
        mDevice->start();
        ASSERT_TRUE(cycle.waitForCycles(4)) << cycle.deathMessage();
        CapturedOutput quiet;
        Clock::duration took;
        bool thawedByWatchdog;
        {
            FrozenServer frozen(mServer, std::chrono::seconds(6));
            // Long enough for the PCM's buffer to fill: the thread then waits for room.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto const before = Clock::now();
            c.end(*mDevice);
            took = Clock::now() - before;
            thawedByWatchdog = frozen.thawedByWatchdog();
        }
        mDevice->close();
        quiet.stop();
        EXPECT_FALSE(thawedByWatchdog);
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_EQ(cycle.deathMessage(), "");
    }
}

// A PCM that takes no data for a second while it runs is a failure the host hears of once.
TEST_F(AlsaOverRealPeers, ReportsAPeerThatTakesNoDataOnce) {
    RampCycle cycle;
    openOnPulse();
    mDevice->setEngineCycle(&cycle);
    CapturedOutput output;
    mDevice->start();
    ASSERT_TRUE(cycle.waitForCycles(4)) << cycle.deathMessage();
    bool died;
    {
        FrozenServer frozen(mServer, std::chrono::seconds(8));
        died = cycle.waitForDeath(std::chrono::seconds(5));
    }
    mDevice->close();
    output.stop();
    ASSERT_TRUE(died);
    EXPECT_EQ(cycle.deathMessage(), "ALSA: error: the PCM moved no period for 1000 ms");
    std::vector<std::string> const calls = takeCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](std::string const& call) { return call.rfind("IoDevice::audioThreadDied", 0) == 0; }),
              1);
}

// After a pause the pulse PCM is in an underrun and has no timestamp until it is recovered: that
// costs the first block its timestamp, not the device its timing.
TEST_F(AlsaOverRealPeers, TimestampsGoOnAfterAPause) {
    openOnPulse();
    mDevice->start();
    ASSERT_TRUE(mCycle.waitForCycles(4)) << mCycle.deathMessage();
    mDevice->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RampCycle resumed;
    mDevice->setEngineCycle(&resumed);
    CapturedOutput output;
    mDevice->start();
    bool const ran = resumed.waitForCycles(30);
    mDevice->stop();
    output.stop();
    ASSERT_TRUE(ran) << resumed.deathMessage();
    std::vector<RampCycle::Stamp> const& stamps = resumed.stamps();
    long const untimed =
        std::count_if(stamps.begin(), stamps.end(), [](RampCycle::Stamp const& stamp) { return stamp.timestamp == 0; });
    EXPECT_LE(untimed, 1) << "of " << stamps.size();
}

// Mapped access on plug over pulse: the pointer moves only when it is synced with the server, and
// the engine runs on.
TEST_F(AlsaOverRealPeers, MappedAccessRunsOnPlugOverPulse) {
    mAlsa.offerOnlyAccess(SND_PCM_ACCESS_MMAP_INTERLEAVED);
    openOnPulse("type plug slave.pcm { type pulse }");
    mDevice->start();
    EXPECT_TRUE(mCycle.waitForCycles(40)) << mCycle.deathMessage() << " after " << mCycle.cycles() << " cycles";
    mDevice->stop();
}

// The timestamps come from the playback PCM: a device that only captures takes approximate timing
// at its open, says so, and runs.
TEST_F(AlsaOverRealPeers, ACaptureOnlyDeviceTakesApproximateTimingByItself) {
    mAlsa.setHardwareChain("type pulse");
    CapturedOutput output;
    createConfigured({2, 0, PERIOD, false, 48000})->doOpen();
    mDevice->start();
    bool const ran = mCycle.waitForCycles(20);
    mDevice->stop();
    output.stop();
    EXPECT_TRUE(ran) << mCycle.deathMessage() << " after " << mCycle.cycles() << " cycles";
    EXPECT_EQ(mCycle.deathMessage(), "");
    std::vector<std::string> const lines = engine::host::testing::describe(output.logLines());
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "info ALSA: no output PCM to take timestamps from: the device runs with approximate timing"),
              1);
    for (RampCycle::Stamp const& stamp : mCycle.stamps())
        EXPECT_EQ(stamp.timestamp, 0);
}

// A server that stops answering before the stream starts keeps the audio thread inside the
// start. Every way for the host to end the thread returns within a bound all the same: the
// thread is let go with the PCMs, which it closes when the server answers, the host hears no
// failure, and the device opens and runs again afterwards.
TEST_F(AlsaOverRealPeers, EndsAThreadWhoseStartWaitsForAFrozenServerWithinABound) {
    struct Case {
        char const* name;
        void (*end)(SmartPtr<engine::IoDevice>& device);
    } const cases[] = {
        {"stop", [](SmartPtr<engine::IoDevice>& device) { device->stop(); }},
        {"close", [](SmartPtr<engine::IoDevice>& device) { device->close(); }},
        {"abort", [](SmartPtr<engine::IoDevice>& device) { device->abort(); }},
        {"the host's last release", [](SmartPtr<engine::IoDevice>& device) { device.reset(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RampCycle cycle;
        openOnPulse();
        mDevice->setEngineCycle(&cycle);
        CapturedOutput output;
        Clock::duration took;
        uint64_t atEnd;
        bool thawedByWatchdog;
        {
            FrozenServer frozen(mServer, std::chrono::seconds(6));
            mDevice->start();
            // The thread is inside the start that waits for the server: a stop that came before
            // it got there would end it without any wait.
            ASSERT_TRUE(waitUntilThreadWaitsOnAFutex("AlsaPcm", std::chrono::milliseconds(150)))
                << "the audio thread never waited for the frozen server";
            auto const before = Clock::now();
            c.end(mDevice);
            took = Clock::now() - before;
            atEnd = cycle.cycles();
            thawedByWatchdog = frozen.thawedByWatchdog();
        }
        // Once the server answers, the thread closes the PCMs and ends without the engine.
        bool const threadEnded = waitFor([] { return threadCount("AlsaPcm") == 0; });
        output.stop();
        EXPECT_FALSE(thawedByWatchdog);
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_TRUE(threadEnded);
        EXPECT_EQ(cycle.cycles(), atEnd);
        EXPECT_EQ(cycle.deathMessage(), "");
        std::vector<std::string> const lines = engine::host::testing::describe(output.logLines());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isLetGoLine), 1) << output.out();
        if (!mDevice)
            continue;
        EXPECT_EQ(reopenFailure(), "");
    }
}

// An open that a frozen server does not answer fails after five seconds, where libpulse alone
// would wait thirty; once the server answers again the device opens.
TEST_F(AlsaOverRealPeers, AnOpenThatAFrozenServerDoesNotAnswerFailsWithinABound) {
    mAlsa.setHardwareChain("type pulse");
    createConfigured(PLAYBACK);
    CapturedOutput output;
    std::string failure;
    Clock::duration took;
    bool thawedByWatchdog;
    {
        FrozenServer frozen(mServer, std::chrono::seconds(9));
        auto const before = Clock::now();
        try {
            mDevice->doOpen();
        } catch (base::core::IOException const& exception) {
            failure = exception.getMessage().getStdString();
        }
        took = Clock::now() - before;
        thawedByWatchdog = frozen.thawedByWatchdog();
    }
    EXPECT_FALSE(thawedByWatchdog);
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_EQ(failure, "ALSA: error: snd_pcm_open(\"hw:0,0\"): no answer within 5000 ms");
    bool const ran = opensAndRunsAgain(mCycle);
    output.stop();
    EXPECT_TRUE(ran) << mCycle.deathMessage();
}

// What a read/write stream is given, as alsa-lib's file PCM records it: a period of silence, then
// every frame of the engine once, in order.
TEST_F(AlsaOverRealPeers, WritesEachEngineFrameOnce) {
    std::string const path = mAlsa.file("written.raw");
    mAlsa.setHardwareChain("type file slave.pcm \"null\" format \"raw\" file \"" + path + "\"");
    openConfigured(PLAYBACK);
    mDevice->start();
    ASSERT_TRUE(mCycle.waitForCycles(6)) << mCycle.deathMessage();
    mDevice->close();
    std::string const bytes = base::core::testing::readFileBytes(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    std::size_t const frames = samples.size() / 2;
    ASSERT_GE(frames, std::size_t(PERIOD) * 4);
    std::string mismatch;
    for (std::size_t j = 0; j < frames && mismatch.empty(); ++j)
        for (unsigned c = 0; c < 2; ++c) {
            float const expected = j < std::size_t(PERIOD) ? 0.0f : float(rampValue(j - PERIOD, c)) / 32768.0f;
            if (samples[2 * j + c] != expected)
                mismatch = "frame " + std::to_string(j) + " channel " + std::to_string(c) + ": " +
                           std::to_string(samples[2 * j + c]) + " != " + std::to_string(expected);
        }
    EXPECT_EQ(mismatch, "");
}

}  // namespace
}  // namespace engine::alsa::testing
