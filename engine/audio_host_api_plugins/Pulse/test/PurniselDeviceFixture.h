#pragma once

// What the tests of the PulseAudio device share: a ramp as the engine's work, a fixture with a
// private server and the loaded plug-in, and readings of the recorded monitor.

#include "PulseServer.h"

#include "PluginLibrary.h"
#include "WaitFor.h"

#include "engine/IoDevice.h"
#include "engine/host/HostControl.h"
#include "zul/preferences/AudioHostApiPlugin.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zul::preferences::testing {

using base::core::SmartPtr;
using base::core::String;
using base::core::testing::waitFor;

constexpr float RAMP_STEP = 1.0f / 16777216.0f;  // every ramp value below 2^24 steps is exact

// The engine's work: a ramp that counts frames from 1 on the left, its negation on the right.
class RampCycle : public engine::EngineCycle {
public:
    void run(engine::IoDevice&, engine::AudioBuffer const&, engine::AudioBuffer& output, unsigned frames,
             long) override {
        float* const samples = output.getSamples();
        int32_t const stride = output.getNumChannels();
        for (unsigned frame = 0; frame < frames; ++frame) {
            float const value = float(mNext++) * RAMP_STEP;
            samples[frame * stride] = value;
            samples[frame * stride + 1] = -value;
        }
        mLastFrames.store(frames);
        mCycles.fetch_add(1);
    }

    int cycles() const { return mCycles.load(); }
    unsigned lastFrames() const { return mLastFrames.load(); }

private:
    uint32_t mNext = 1;
    std::atomic<int> mCycles{0};
    std::atomic<unsigned> mLastFrames{0};
};

// The loop threads of this process, by their system name.
inline int pulseThreadCount() {
    int count = 0;
    DIR* const tasks = ::opendir("/proc/self/task");
    while (dirent const* entry = ::readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "PulseAudio")
            ++count;
    }
    ::closedir(tasks);
    return count;
}

// A private server, the plug-in loaded the way the host loads it, and devices made from a fresh
// record that run a ramp.
class PurniselDevice : public ::testing::Test {
protected:
    PurniselDevice()
        : mLibrary(PURNISEL_PLUGIN), mHostApi(new CombinedAudioHostApiBase()), mPlugin(mLibrary.create()) {
        mPlugin->setAudioHostApi(mHostApi.get());
        mPlugin->init();
    }

    SmartPtr<engine::IoDevice> createDevice(int32_t blockSize = 512, int32_t fallbackBlockSize = 0,
                                            double sampleRate = 48000) {
        mRecord = new AudioIoDeviceBase(String("pulseaudio"), String("pulseaudio"));
        mRecord->setBlockSize(blockSize);
        mRecord->setFallbackBlockSize(fallbackBlockSize);
        mRecord->setSampleRate(sampleRate);
        mHostApi->setCurrentDevice(mRecord.get());
        SmartPtr<engine::IoDevice> device(mPlugin->createIoDevice());
        device->setEngineCycle(&mCycle);
        engine::host::takeCalls();
        return device;
    }

    void waitForCycles(int atLeast) {
        ASSERT_TRUE(waitFor([&] { return mCycle.cycles() >= atLeast; })) << mCycle.cycles() << " cycles";
    }

    PulseServer mServer;
    engine::host::testing::PluginLibrary mLibrary;
    SmartPtr<CombinedAudioHostApiBase> mHostApi;
    SmartPtr<AudioHostApiPlugin> mPlugin;
    SmartPtr<AudioIoDeviceBase> mRecord;
    RampCycle mCycle;
};

// How a case run in a child process ended: its wait status and what its body reported.
struct ForkedResult {
    int status = -1;
    std::string failure;

    bool passed() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0 && failure.empty(); }
    std::string describe() const {
        if (WIFSIGNALED(status))
            return "child killed by signal " + std::to_string(WTERMSIG(status)) + " " + failure;
        return "child exit status " + std::to_string(WEXITSTATUS(status)) + " " + failure;
    }
};

// Runs body in a child process, so that a host abort, crash or hang there fails the case instead
// of ending the test program. body returns what went wrong, empty when nothing did; a child still
// running at the deadline is killed.
template <class Body>
ForkedResult runForked(Body&& body, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return ForkedResult{-1, "pipe2 failed"};
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        std::string failure;
        try {
            failure = body();
        } catch (std::exception const& exception) {
            failure = std::string("exception: ") + exception.what();
        } catch (...) {
            failure = "unknown exception";
        }
        for (size_t written = 0; written < failure.size();) {
            ssize_t const n = ::write(ends[1], failure.data() + written, failure.size() - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(ends[1]);
    ForkedResult result;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    auto const remainingMs = [&] {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return int(std::max<int64_t>(0, left.count()));
    };
    pollfd output{ends[0], POLLIN, 0};
    char buffer[4096];
    while (::poll(&output, 1, remainingMs()) > 0) {
        ssize_t const n = ::read(ends[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.failure.append(buffer, size_t(n));
    }
    ::close(ends[0]);
    while (::waitpid(pid, &result.status, WNOHANG) == 0) {
        if (remainingMs() == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &result.status, 0);
            result.failure += " (killed at the deadline)";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result;
}

// Frames of the recording where either channel is not 0.
inline size_t soundingFrames(std::vector<float> const& samples) {
    size_t frames = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        frames += samples[i] != 0 || samples[i + 1] != 0;
    return frames;
}

// Frames of silence at the end of the recording.
inline size_t trailingSilentFrames(std::vector<float> const& samples) {
    size_t frames = 0;
    for (size_t i = samples.size(); i >= 2 && samples[i - 1] == 0 && samples[i - 2] == 0; i -= 2)
        ++frames;
    return frames;
}

}  // namespace zul::preferences::testing
