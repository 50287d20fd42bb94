// The lifetime of a Korvala device and its threads against the host's references and the
// plug-in's unload, over alsa-lib's pulse PCM and a private PulseAudio server. Each case runs in a
// child process of its own, loads the plug-in there and unloads it at the end, so that code of
// the plug-in still running after the unload crashes that child only.

#include "AudioThreadRun.h"
#include "ChildCase.h"
#include "FakeAlsaSystem.h"
#include "FrozenServer.h"
#include "PcmHold.h"
#include "PluginLibrary.h"
#include "PulseServer.h"

#include "engine/IoDevice.h"
#include "zul/preferences/AudioHostApiPlugin.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace engine::alsa::testing {
namespace {

using base::core::SmartPtr;
using base::core::String;
using base::core::testing::waitFor;
using engine::host::testing::runInChildProcess;
using zul::preferences::testing::PulseServer;

// Korvala loaded by the case itself, with a playback device on hw:0,0, which alsa-lib's pulse
// PCM serves; the plug-in is unloaded when this goes.
struct LoadedKorvala {
    LoadedKorvala()
        : library(std::make_unique<engine::host::testing::PluginLibrary>(KORVALA_PLUGIN)),
          hostApi(new zul::preferences::CombinedAudioHostApiBase()),
          record(new zul::preferences::AudioIoDeviceBase(String(FakeAlsaSystem::DEFAULT_DEVICE_ID),
                                                         String("second name"))),
          plugin(library->create()) {
        record->setOutputCount(2);
        record->setSampleRate(48000);
        record->setBlockSize(256);
        hostApi->setCurrentDevice(record.get());
        plugin->setAudioHostApi(hostApi.get());
    }

    SmartPtr<engine::IoDevice> openedDevice(RampCycle& cycle) {
        SmartPtr<engine::IoDevice> device(plugin->createIoDevice());
        device->setEngineCycle(&cycle);
        device->doOpen();
        return device;
    }

    void unload() {
        plugin.reset();
        library.reset();
    }

    std::unique_ptr<engine::host::testing::PluginLibrary> library;
    SmartPtr<zul::preferences::CombinedAudioHostApiBase> hostApi;
    SmartPtr<zul::preferences::AudioIoDeviceBase> record;
    SmartPtr<zul::preferences::AudioHostApiPlugin> plugin;
};

// The host lets go of a running device without stop or close: that last release ends the audio
// thread, the engine runs no cycle after it, and the plug-in unloads cleanly.
TEST(AlsaDeviceLifetime, TheHostsLastReleaseEndsTheThreadAndTheUnloadIsClean) {
    auto const result = runInChildProcess([]() -> std::string {
        PulseServer server;
        FakeAlsaSystem alsa;
        alsa.setHardwareChain("type pulse");
        for (int round = 0; round < 5; ++round) {
            LoadedKorvala korvala;
            RampCycle cycle;
            SmartPtr<engine::IoDevice> device = korvala.openedDevice(cycle);
            device->start();
            if (!cycle.waitForCycles(4))
                return "no engine cycle in round " + std::to_string(round) + ": " + cycle.deathMessage();
            device.reset();
            uint64_t const atRelease = cycle.cycles();
            if (threadCount("AlsaPcm") != 0)
                return "the audio thread runs on after the release in round " + std::to_string(round);
            if (waitFor([&] { return cycle.cycles() > atRelease; }, std::chrono::milliseconds(300)))
                return "the engine ran after the release in round " + std::to_string(round);
            korvala.unload();
        }
        return std::string();
    });
    EXPECT_TRUE(result.passed()) << result.describe();
}

// The device goes when the host hears of its failure, on the audio thread itself.
struct ReleasingCycle : RampCycle {
    void audioThreadDied(engine::IoDevice& device, String const& message) override {
        held.reset();
        RampCycle::audioThreadDied(device, message);
    }
    SmartPtr<engine::IoDevice> held;
};

// A thread of the plug-in that waits for its peer for longer than the unload waits for it (a
// start the stop let go of, a close handed to a thread of its own) finishes after the host has
// unloaded the plug-in, in code that is still there: the plug-in stays loaded for it.
TEST(AlsaDeviceLifetime, AThreadThatOutlivesTheUnloadsWaitReturnsIntoLoadedCode) {
    struct Case {
        char const* name;
        char const* settings;
        // Leaves a thread of the plug-in inside the held call, and the device released.
        std::function<std::string(LoadedKorvala& korvala, FakeAlsaSystem& alsa)> leaveThreadInHeldCall;
    } const cases[] = {
        {"an audio thread its stop let go of", "access [ RW_INTERLEAVED ] hold_calls [ start ]",
         [](LoadedKorvala& korvala, FakeAlsaSystem& alsa) -> std::string {
             RampCycle cycle;
             SmartPtr<engine::IoDevice> device = korvala.openedDevice(cycle);
             device->start();
             if (!alsa.waitForPcmEvent("playback start held"))
                 return "the start was never held";
             device->stop();
             device.reset();
             return std::string();
         }},
        {"a close handed to a thread of its own",
         "capture { access [ RW_INTERLEAVED ] } playback { access [ MMAP_INTERLEAVED ] } hold_calls [ close ]",
         [](LoadedKorvala& korvala, FakeAlsaSystem& alsa) -> std::string {
             korvala.record->setInputCount(2);
             ReleasingCycle cycle;
             cycle.held = korvala.openedDevice(cycle);
             cycle.held->start();
             // Mixed access modes: the thread fails at once and closes the PCMs.
             if (!cycle.waitForDeath() || !alsa.waitForPcmEvent("capture close held"))
                 return "the close was never held";
             return std::string();
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const result = runInChildProcess([&c]() -> std::string {
            FakeAlsaSystem alsa;
            alsa.setPcm(std::string(c.settings) + " hold \"" + alsa.holdPath() + "\"");
            std::thread([] {}).join();  // a sanitizer's own thread comes with the process's first
            int const threadsBefore = threadCount();
            // Longer than the unload waits.
            PcmHold hold(alsa, std::chrono::seconds(8));
            {
                LoadedKorvala korvala;
                std::string const failure = c.leaveThreadInHeldCall(korvala, alsa);
                if (!failure.empty())
                    return failure;
                korvala.unload();
            }
            hold.release();
            if (!waitFor([&] { return threadCount() <= threadsBefore; }))
                return std::to_string(threadCount() - threadsBefore) + " threads still run";
            return std::string();
        });
        EXPECT_TRUE(result.passed()) << result.describe();
    }
}

// The host ends a device from the engine's report of its failure, on the audio thread itself: the
// thread cannot wait for itself and winds down after the device is gone, and the unload right
// after waits for it.
TEST(AlsaDeviceLifetime, ADeviceReleasedOnItsOwnThreadWindsDownBeforeTheUnload) {
    // The device goes before the failure is known to the test, which then unloads at once.
    auto const result = runInChildProcess([]() -> std::string {
        FakeAlsaSystem alsa;
        // Mixed access modes: the thread ends on its first turn.
        alsa.setPcm("capture { access [ RW_INTERLEAVED ] } playback { access [ MMAP_INTERLEAVED ] }");
        for (int round = 0; round < 20; ++round) {
            LoadedKorvala korvala;
            korvala.record->setInputCount(2);
            ReleasingCycle cycle;
            cycle.held = korvala.openedDevice(cycle);
            cycle.held->start();
            if (!cycle.waitForDeath())
                return "no failure reported in round " + std::to_string(round);
            korvala.unload();
            if (threadCount("AlsaPcm") != 0)
                return "an audio thread outlived the unload in round " + std::to_string(round);
        }
        return std::string();
    });
    EXPECT_TRUE(result.passed()) << result.describe();
}

// A failure on a frozen server closes the PCMs, and that close waits for the server on a thread
// of its own. The host closes and lets go of the device and unloads the plug-in while the server
// is still frozen: the plug-in stays loaded for the close, which ends once the server answers.
TEST(AlsaDeviceLifetime, TheUnloadLeavesLoadedACloseThatWaitsForItsPeer) {
    auto const result = runInChildProcess([]() -> std::string {
        PulseServer server;
        FakeAlsaSystem alsa;
        alsa.setHardwareChain("type pulse");
        // A sanitizer's own thread comes with the first thread the process makes.
        std::thread([] {}).join();
        int const threadsBefore = threadCount();
        {
            LoadedKorvala korvala;
            RampCycle cycle;
            SmartPtr<engine::IoDevice> device = korvala.openedDevice(cycle);
            device->start();
            if (!cycle.waitForCycles(4))
                return "no engine cycle: " + cycle.deathMessage();
            FrozenServer frozen(server, std::chrono::seconds(3));
            if (!cycle.waitForDeath(std::chrono::seconds(2)))
                return "no failure reported on the frozen server";
            device->close();
            device.reset();
            korvala.unload();
        }
        // Once the server answers, a close that went on after the unload would return into code
        // that is gone.
        if (!waitFor([&] { return threadCount() <= threadsBefore; }, std::chrono::seconds(5)))
            return std::to_string(threadCount() - threadsBefore) + " threads outlived the unload";
        return std::string();
    });
    EXPECT_TRUE(result.passed()) << result.describe();
}

}  // namespace
}  // namespace engine::alsa::testing
