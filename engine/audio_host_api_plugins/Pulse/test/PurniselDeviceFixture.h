#pragma once

// What the tests of the PulseAudio device share: a ramp as the engine's work, a fixture with a
// private server and the loaded plug-in, and readings of the recorded monitor.

#include "PulseServer.h"

#include "ChildCase.h"
#include "PluginLibrary.h"
#include "WaitFor.h"

#include "engine/IoDevice.h"
#include "engine/host/HostControl.h"
#include "zul/preferences/AudioHostApiPlugin.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/Exception.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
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

using engine::host::testing::ChildCaseResult;
using engine::host::testing::runInChildProcess;

// Where the recording leaves silence, and the ramp values of each sounding stretch.
struct Stretch {
    size_t firstFrame;
    std::vector<uint32_t> ramp;  // the left value in ramp steps; the right must be its negation
};

inline std::vector<Stretch> soundingStretches(std::vector<float> const& samples) {
    std::vector<Stretch> stretches;
    bool inSound = false;
    for (size_t frame = 0; frame < samples.size() / 2; ++frame) {
        float const left = samples[2 * frame];
        float const right = samples[2 * frame + 1];
        if (left == 0 && right == 0) {
            inSound = false;
            continue;
        }
        EXPECT_EQ(right, -left) << "frame " << frame;
        if (!inSound)
            stretches.push_back(Stretch{frame, {}});
        inSound = true;
        stretches.back().ramp.push_back(uint32_t(left / RAMP_STEP));
    }
    return stretches;
}

// Frames where a stretch does not go on by one ramp step: (index in the stretch, step taken).
inline std::vector<std::pair<size_t, int64_t>> rampBreaks(std::vector<uint32_t> const& ramp) {
    std::vector<std::pair<size_t, int64_t>> breaks;
    for (size_t i = 1; i < ramp.size(); ++i)
        if (ramp[i] != ramp[i - 1] + 1)
            breaks.emplace_back(i, int64_t(ramp[i]) - int64_t(ramp[i - 1]));
    return breaks;
}

// The ramp values of all sounding frames in their order, silence left out.
inline std::vector<uint32_t> recordedRamp(std::vector<float> const& samples) {
    std::vector<uint32_t> ramp;
    for (Stretch const& stretch : soundingStretches(samples))
        ramp.insert(ramp.end(), stretch.ramp.begin(), stretch.ramp.end());
    return ramp;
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
