// The host may unload the plug-in right after it aborted a device: abort does not wait for the
// loop thread, so the unload must, or that thread runs code that is gone. Rounds in a child
// process, where such a crash fails the case instead of ending the test program.

#include "PurniselDeviceFixture.h"

namespace zul::preferences {
namespace {

using base::core::SmartPtr;
using base::core::String;
using base::core::testing::waitFor;
using testing::PulseServer;
using testing::RampCycle;
using testing::pulseThreadCount;
using testing::runInChildProcess;

TEST(PurniselUnload, UnloadsRightAfterAbortWhileTheLoopWindsDown) {
    auto const result = runInChildProcess([]() -> std::string {
        PulseServer server;
        for (int round = 0; round < 20; ++round) {
            RampCycle cycle;
            engine::host::testing::PluginLibrary library(PURNISEL_PLUGIN);
            SmartPtr<CombinedAudioHostApiBase> const hostApi(new CombinedAudioHostApiBase());
            SmartPtr<AudioIoDeviceBase> const record(new AudioIoDeviceBase(String("pulseaudio"), String("pulseaudio")));
            record->setBlockSize(128);
            record->setSampleRate(48000);
            hostApi->setCurrentDevice(record.get());
            SmartPtr<AudioHostApiPlugin> plugin(library.create());
            plugin->setAudioHostApi(hostApi.get());
            plugin->init();
            SmartPtr<engine::IoDevice> device(plugin->createIoDevice());
            device->setEngineCycle(&cycle);
            device->doOpen();
            device->start();
            if (!waitFor([&] { return cycle.cycles() >= 1; }))
                return "no engine cycle in round " + std::to_string(round);
            device->abort();
            device.reset();
            plugin.reset();
            // The library goes at the end of the round, with the loop perhaps still ending.
        }
        if (pulseThreadCount() != 0)
            return std::to_string(pulseThreadCount()) + " loop threads outlived the unload";
        return std::string();
    });
    EXPECT_TRUE(result.passed()) << result.describe();
}

}  // namespace
}  // namespace zul::preferences
