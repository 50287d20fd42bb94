// The PulseAudio device against a real server: what it plays reaches the null sink's monitor
// sample for sample, and its loop thread comes and goes with open, close, abort and failures.

#include "PulseLatency.h"
#include "PurniselDeviceFixture.h"

#include "CoreTestSupport.h"
#include "Sanitizers.h"

#include "base/core/Assertions.h"
#include "base/core/IOException.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zul::preferences {
namespace {

using base::core::SmartPtr;
using base::core::String;
using base::core::testing::waitFor;
using testing::MonitorRecorder;
using testing::PulseServer;
using testing::PurniselDevice;
using testing::RAMP_STEP;
using testing::RampCycle;
using testing::pulseThreadCount;
using testing::Stretch;
using testing::rampBreaks;
using testing::soundingFrames;
using testing::soundingStretches;
using testing::trailingSilentFrames;

std::vector<std::string> threadDeaths(std::vector<std::string> const& calls) {
    std::vector<std::string> deaths;
    for (std::string const& call : calls)
        if (call.rfind("IoDevice::audioThreadDied", 0) == 0)
            deaths.push_back(call);
    return deaths;
}

TEST_F(PurniselDevice, PlaysTheEngineSampleForSampleBetweenStartAndStop) {
    MonitorRecorder monitor(mServer);
    SmartPtr<engine::IoDevice> device = createDevice();
    device->doOpen();
    // Open but not started: the stream plays zeros and the engine does not run.
    ASSERT_TRUE(waitFor([&] { return monitor.frames() >= 4800; }));
    EXPECT_EQ(mCycle.cycles(), 0);

    device->start();
    waitForCycles(40);
    ASSERT_TRUE(waitFor([&] { return soundingFrames(monitor.samples()) >= 10000; }));
    device->stop();
    ASSERT_TRUE(waitFor([&] { return trailingSilentFrames(monitor.samples()) >= 4800; }));
    int const cyclesWhileStopped = mCycle.cycles();

    device->start();
    size_t const soundingBeforeRestart = soundingFrames(monitor.samples());
    ASSERT_TRUE(waitFor([&] { return soundingFrames(monitor.samples()) >= soundingBeforeRestart + 10000; }));
    device->close();
    EXPECT_GT(mCycle.cycles(), cyclesWhileStopped);
    EXPECT_EQ(pulseThreadCount(), 0);

    // A busy machine may starve the sink now and then, which only delays the ramp: what counts is
    // the order of the sounding frames, and the silence while stopped.
    std::vector<Stretch> const stretches = soundingStretches(monitor.samples());
    ASSERT_GE(stretches.size(), 2u);
    EXPECT_GT(stretches[0].firstFrame, 0u);  // zeros before the start
    size_t longestSilence = 0;
    std::vector<uint32_t> ramp;
    for (size_t i = 0; i < stretches.size(); ++i) {
        if (i > 0) {
            size_t const previousEnd = stretches[i - 1].firstFrame + stretches[i - 1].ramp.size();
            longestSilence = std::max(longestSilence, stretches[i].firstFrame - previousEnd);
        }
        ramp.insert(ramp.end(), stretches[i].ramp.begin(), stretches[i].ramp.end());
    }
    EXPECT_GE(longestSilence, 4800u);
    // The ramp from its very first frame, with no frame lost or repeated where the first write
    // request ends inside a block. Across the stop the stream goes on where it was corked; what the
    // engine rendered but had not written yet is dropped: at most one step forward of less than a
    // block.
    EXPECT_EQ(ramp.front(), 1u);
    auto const breaks = rampBreaks(ramp);
    ASSERT_LE(breaks.size(), 1u);
    for (auto const& [index, step] : breaks) {
        EXPECT_GT(step, 1) << "at " << index;
        EXPECT_LT(step, 512) << "at " << index;
    }
}

// Calls that follow each other at once reach the loop before it runs the first: the last one
// still decides whether the engine plays.
TEST_F(PurniselDevice, BackToBackStartAndStopEndInTheLastCallsState) {
    MonitorRecorder monitor(mServer);
    SmartPtr<engine::IoDevice> device = createDevice(128);
    device->doOpen();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        device->stop();
        device->start();
        int const cycles = mCycle.cycles();
        waitForCycles(cycles + 10);
        size_t const sounding = soundingFrames(monitor.samples());
        ASSERT_TRUE(waitFor([&] { return soundingFrames(monitor.samples()) >= sounding + 2400; }));

        device->start();
        device->stop();
        ASSERT_TRUE(waitFor([&] { return trailingSilentFrames(monitor.samples()) >= 2400; }));
    }
    device->close();
}

struct BlockSizeCase {
    char const* name;
    int32_t blockSize;
    int32_t fallbackBlockSize;
    double recordRate;
    int32_t expectedBlockSize;
    double expectedRate;
};

TEST_F(PurniselDevice, RunsTheEngineInBlocksOfTheRecordOrItsFallback) {
    BlockSizeCase const cases[] = {
        {"block size", 256, 1024, 48000, 256, 48000},
        {"fallback", 0, 256, 0, 256, 44100},
        {"neither", 0, 0, 48000, 512, 48000},
    };
    for (BlockSizeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        RampCycle cycle;
        SmartPtr<engine::IoDevice> device = createDevice(c.blockSize, c.fallbackBlockSize, c.recordRate);
        device->setEngineCycle(&cycle);
        EXPECT_EQ(device->getBlockSize(), c.expectedBlockSize);
        EXPECT_EQ(device->getSampleRate(), c.expectedRate);
        EXPECT_EQ(device->getNumInputChannels(), 0);
        EXPECT_EQ(device->getNumOutputChannels(), 2);
        device->doOpen();
        device->start();
        ASSERT_TRUE(waitFor([&] { return cycle.cycles() >= 3; }));
        EXPECT_EQ(cycle.lastFrames(), unsigned(c.expectedBlockSize));
        device->stop();
        device->close();
    }
}

TEST(PurniselLatency, ConvertsMicrosecondsToFramesRoundingUp) {
    struct Case {
        uint64_t microseconds;
        int32_t rate;
        int32_t frames;
    };
    Case const cases[] = {
        {0, 48000, 0},           {10000, 48000, 480},      {10001, 48000, 481},
        {1, 44100, 1},           {22675, 44100, 1000},     {1000000, 192000, 192000},
        {60000000, 192000, 11520000},
    };
    for (Case const& c : cases)
        EXPECT_EQ(latencyFrames(c.microseconds, c.rate), c.frames) << c.microseconds << " us at " << c.rate;
}

TEST_F(PurniselDevice, ReportsTheBlockSizeAsLatencyUntilTheServerMeasuredOne) {
    SmartPtr<engine::IoDevice> device = createDevice(256);
    EXPECT_EQ(device->getOutputLatency(), 256);
    EXPECT_EQ(device->getInputLatency(), 0);
    device->doOpen();
    int32_t const measured = device->getOutputLatency();
    EXPECT_GT(measured, 0);
    EXPECT_EQ(mRecord->getActiveOutputLatency(), measured);
    EXPECT_EQ(mRecord->getActiveInputLatency(), 0);
    device->close();
}

// A TCP port on loopback that nobody listens on.
int refusingPort() {
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A unix socket that accepts every connection and closes it at once, as a server that dies while
// a client connects does.
class HangingUpSocket {
public:
    explicit HangingUpSocket(std::string const& path) : mFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(mFd, 8) != 0)
            ADD_FAILURE() << "cannot listen on " << path;
        mAcceptor = std::thread([this] {
            while (!mStop.load()) {
                pollfd descriptor{mFd, POLLIN, 0};
                if (::poll(&descriptor, 1, 20) <= 0)
                    continue;
                int const connection = ::accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0)
                    ::close(connection);
            }
        });
    }
    ~HangingUpSocket() {
        mStop.store(true);
        mAcceptor.join();  // within one poll interval
        ::close(mFd);
    }

private:
    int mFd;
    std::atomic<bool> mStop{false};
    std::thread mAcceptor;
};

// The open's failure reaches the host once, as doOpen's exception: the loop of a device that never
// opened tells the host nothing of it.
TEST_F(PurniselDevice, FailsToOpenWithContextFailedWhenTheServerCannotBeReached) {
    HangingUpSocket const hangingUp(mServer.folder() + "/hanging-up");
    std::string const servers[] = {"unix:" + mServer.folder() + "/missing",
                                   "tcp:127.0.0.1:" + std::to_string(refusingPort()),
                                   "unix:" + mServer.folder() + "/hanging-up"};
    for (std::string const& server : servers) {
        SCOPED_TRACE(server);
        ::setenv("PULSE_SERVER", server.c_str(), 1);
        SmartPtr<engine::IoDevice> device = createDevice();
        // Twice: the first failure leaves nothing behind that changes the second.
        for (int attempt = 0; attempt < 2; ++attempt) {
            base::core::testing::expectThrowsWithMessage<base::core::IOException>([&] { device->doOpen(); },
                                                                                 String("Context failed"));
            EXPECT_EQ(pulseThreadCount(), 0);
            EXPECT_EQ(threadDeaths(engine::host::takeCalls()), std::vector<std::string>());
        }
        device->close();
        device->start();
        device->stop();
    }
    ::setenv("PULSE_SERVER", mServer.address().c_str(), 1);
}

// A server that takes no calls (here stopped by a signal) gets a few seconds to answer an open,
// not libpulse's half a minute; the loop given up on ends by itself once the server goes on, and
// says nothing to the device.
TEST_F(PurniselDevice, GivesUpAnOpenThatTheServerDoesNotAnswer) {
    SmartPtr<engine::IoDevice> device = createDevice();
    {
        testing::FrozenServer frozen(mServer);
        std::atomic<bool> openEnded{false};
        // Without a bound of its own, the open waits for as long as the server is frozen: thawed
        // here well before libpulse's own timeout, it then opens.
        std::thread watchdog([&] {
            if (!waitFor([&] { return openEnded.load(); }, std::chrono::seconds(20)))
                frozen.thaw();
        });
        std::string error = "(opened)";
        try {
            device->doOpen();
        } catch (base::core::IOException const& exception) {
            error = exception.getMessage().getStdString();
        }
        openEnded.store(true);
        watchdog.join();
        EXPECT_EQ(error, "The PulseAudio server did not answer within 5 seconds");
    }
    ASSERT_TRUE(waitFor([] { return pulseThreadCount() == 0; }));
    EXPECT_EQ(threadDeaths(engine::host::takeCalls()), std::vector<std::string>());
    device->close();
    device->doOpen();
    device->start();
    waitForCycles(3);
    device->close();
}

TEST_F(PurniselDevice, ReportsOneThreadDeathWhenTheServerGoesAway) {
    SmartPtr<engine::IoDevice> device = createDevice();
    device->doOpen();
    device->start();
    waitForCycles(5);
    mServer.kill();
    std::vector<std::string> calls;
    ASSERT_TRUE(waitFor([&] {
        for (std::string& call : engine::host::takeCalls())
            calls.push_back(call);
        return !threadDeaths(calls).empty() && pulseThreadCount() == 0;
    }));
    // The loop has ended: what the host does next is refused without harm.
    device->stop();
    device->start();
    device->close();
    for (std::string& call : engine::host::takeCalls())
        calls.push_back(call);
    // Both failures of the iteration that saw the server go, in one report.
    EXPECT_EQ(threadDeaths(calls),
              (std::vector<std::string>{"IoDevice::audioThreadDied Context failed\nStream failed false 0"}));
}

// The properties of one client in the listing of "pactl list clients", by its program's name.
std::string clientProperties(std::string const& listing, std::string const& binary) {
    size_t const mark = listing.find("application.process.binary = \"" + binary + "\"");
    if (mark == std::string::npos)
        return std::string();
    size_t const begin = listing.rfind("Client #", mark);
    size_t const end = listing.find("Client #", mark);
    return listing.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST_F(PurniselDevice, NamesTheApplicationToTheServer) {
    SmartPtr<engine::IoDevice> device = createDevice();
    device->doOpen();
    std::string const listing = testing::runPulseClient({"pactl", "list", "clients"});
    device->close();
    std::string const properties = clientProperties(listing, "purnisel_tests");
    // The context's own icon name wins over the one init puts in the environment for other
    // clients of the process.
    for (char const* line :
         {"application.name = \"Vexmar Studio\"", "application.id = \"com.vexmar.VexmarStudio\"",
          "application.icon_name = \"vexmar_studio\"", "application.language = \"en_US\"",
          "media.role = \"production\"", "filter.want = \"\"", "filter.apply = \"\""}) {
        EXPECT_NE(properties.find(line), std::string::npos) << line << " in\n" << listing;
    }
}

TEST_F(PurniselDevice, LetsTheHostDeleteTheDeviceRightAfterAbort) {
    // Small blocks, so that a write request is often due in the very iteration that quits.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        SmartPtr<engine::IoDevice> device = createDevice(128);
        device->doOpen();
        device->start();
        waitForCycles(mCycle.cycles() + 1);
        device->abort();
        device.reset();  // the last reference: the device is gone while its loop may still play
    }
    EXPECT_TRUE(waitFor([] { return pulseThreadCount() == 0; }));
}

// Two host threads may start and stop one device at the same time; the ThreadSanitizer run sees
// whether they meet anywhere but in the loop's pause.
TEST_F(PurniselDevice, TakesStartAndStopFromTwoHostThreadsAtOnce) {
    SmartPtr<engine::IoDevice> device = createDevice(128);
    device->doOpen();
    auto const startsAndStops = [&] {
        for (int round = 0; round < 100; ++round) {
            device->start();
            device->stop();
        }
    };
    std::thread first(startsAndStops);
    std::thread second(startsAndStops);
    first.join();
    second.join();
    device->start();
    waitForCycles(mCycle.cycles() + 3);
    device->close();
    EXPECT_EQ(pulseThreadCount(), 0);
}

// Host calls that follow each other without a gap, from threads of their own, each let the loop
// run what has fallen due before the next: the engine keeps playing.
TEST_F(PurniselDevice, KeepsTheEngineRunningWhileHostThreadsCallWithoutAGap) {
    SmartPtr<engine::IoDevice> device = createDevice();
    device->doOpen();
    device->start();
    waitForCycles(3);
    for (int const threadCount : {1, 2, 8}) {
        SCOPED_TRACE(threadCount);
        std::atomic<bool> stop{false};
        std::vector<std::thread> callers;
        for (int i = 0; i < threadCount; ++i)
            callers.emplace_back([&] {
                while (!stop.load())
                    device->silenceOutput();
            });
        int const before = mCycle.cycles();
        // A second of 512-frame blocks at 48000 Hz.
        bool const played = waitFor([&] { return mCycle.cycles() >= before + 94; });
        stop.store(true);
        for (std::thread& caller : callers)
            caller.join();
        EXPECT_TRUE(played) << mCycle.cycles() - before << " cycles in 10 s";
    }
    device->close();
}

// An engine cycle that closes or aborts its device in its third cycle.
class EndingCycle : public engine::EngineCycle {
public:
    explicit EndingCycle(void (engine::IoDevice::*end)()) : mEnd(end) {}

    void run(engine::IoDevice& device, engine::AudioBuffer const&, engine::AudioBuffer&, unsigned, long) override {
        if (mCycles.fetch_add(1) + 1 == 3) {
            (device.*mEnd)();
            mEnded.store(true);  // the host learns of it from here, and may use the device again
        }
    }

    int cycles() const { return mCycles.load(); }
    bool ended() const { return mEnded.load(); }

private:
    void (engine::IoDevice::*mEnd)();
    std::atomic<int> mCycles{0};
    std::atomic<bool> mEnded{false};
};

TEST_F(PurniselDevice, TakesCloseAndAbortFromInsideAnEngineCycle) {
    struct Case {
        char const* name;
        void (engine::IoDevice::*end)();
    };
    // Rounds: the loop may end while start is still on its way out of the loop's pause.
    for (int round = 0; round < 10; ++round)
    for (Case const& c : {Case{"close", &engine::IoDevice::close}, Case{"abort", &engine::IoDevice::abort}}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(round);
        EndingCycle cycle(c.end);
        SmartPtr<engine::IoDevice> device = createDevice(16);  // many blocks to each write request
        device->setEngineCycle(&cycle);
        device->doOpen();
        device->start();
        ASSERT_TRUE(waitFor([&] { return cycle.ended() && pulseThreadCount() == 0; }));
        EXPECT_EQ(cycle.cycles(), 3);  // no cycle after the one that ended the device
        device->close();
        // The loop still finished that cycle on the device after close returned, and nothing
        // orders its last steps before a release here (the loop thread is not joined): under
        // ThreadSanitizer the device is kept rather than deleted.
        if (base::core::testing::UNDER_THREAD_SANITIZER)
            new SmartPtr<engine::IoDevice>(device);
    }
}

TEST_F(PurniselDevice, EndsItsLoopOnCloseOnReopenAndOnDestruction) {
    SmartPtr<engine::IoDevice> device = createDevice();
    device->close();  // without a loop: nothing to do
    device->doOpen();
    device->start();
    device->stop();
    device->close();
    EXPECT_EQ(pulseThreadCount(), 0);

    device->doOpen();
    base::core::pushAssertionFailedHandler(base::core::doNothingOnAssertion);
    device->doOpen();  // a second open stops the first loop before it starts its own
    base::core::popAssertionFailedHandler();
    EXPECT_EQ(pulseThreadCount(), 1);
    device->start();
    waitForCycles(3);
    device.reset();  // destroying an open device ends its loop
    EXPECT_EQ(pulseThreadCount(), 0);
}

}  // namespace
}  // namespace zul::preferences
