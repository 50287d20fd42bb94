// Both back-end plug-ins, loaded as the engine host loads them, against what the host expects of
// every plug-in: ownership by reference counting, the host base's failure, the pre-open answers
// of their devices and the defaults of the device base.

#include "CapturedOutput.h"
#include "PluginLibrary.h"

#include "engine/IoDevice.h"
#include "engine/host/HostControl.h"
#include "zul/core/Transport.h"
#include "zul/preferences/AudioHostApiPlugin.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "CoreTestSupport.h"

#include "base/core/IOException.h"
#include "base/core/SmartPtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace engine::host::testing {
namespace {

using base::core::IOException;
using base::core::SmartPtr;
using base::core::String;
using zul::preferences::AudioHostApiPlugin;
using zul::preferences::AudioIoDeviceBase;
using zul::preferences::CombinedAudioHostApiBase;

// One back-end plug-in: the name used in test names, the library path, the type code its devices
// report and the message createIoDevice throws when no record is selected.
struct PluginCase {
    char const* name;
    char const* path;
    int32_t typeCode;
    char const* noRecordMessage;
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(PluginCase const& plugin, std::ostream* out) { *out << plugin.name; }

// Korvala's devices report type code 5, which the tests below use to tell it from Purnisel, type
// 6; the library paths come from the KORVALA_PLUGIN and PURNISEL_PLUGIN macros.
PluginCase const KORVALA{"Korvala", KORVALA_PLUGIN, 5, "No ALSA device selected."};
PluginCase const PURNISEL{"Purnisel", PURNISEL_PLUGIN, 6, "No PulseAudio device selected."};

class PluginContract : public ::testing::TestWithParam<PluginCase> {
protected:
    // Each test loads the library afresh, then drops whatever the load logged so the call log
    // starts empty.
    void SetUp() override {
        mLibrary = std::make_unique<PluginLibrary>(GetParam().path);
        takeCalls();
    }
    // Puts back the default block size filter, because the filter is a process-wide atomic that
    // would otherwise carry into the next test.
    void TearDown() override { setBlockSizeFilter(nullptr); }

    // The SmartPtr takes the first reference of the uncounted object the factory returns; the host
    // API may be null.
    SmartPtr<AudioHostApiPlugin> createPlugin(CombinedAudioHostApiBase* hostApi) {
        SmartPtr<AudioHostApiPlugin> plugin(mLibrary->create());
        plugin->setAudioHostApi(hostApi);
        return plugin;
    }

    std::unique_ptr<PluginLibrary> mLibrary;
};

// The constructor logs "AudioHostApiPlugin" and the destructor logs "~AudioHostApiPlugin", so the
// second log check shows that dropping the count from 1 to 0 deleted the object.
TEST_P(PluginContract, FactoryHandsOverAnUncountedObjectThatTheLastReleaseDeletes) {
    AudioHostApiPlugin* const plugin = mLibrary->create();
    EXPECT_EQ(plugin->getRefCount(), 0);
    EXPECT_EQ(plugin->getAudioHostApi(), nullptr);
    plugin->incrementRefCount();
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"AudioHostApiPlugin"});
    plugin->decrementRefCount();
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"~AudioHostApiPlugin"});
}

// The memory goes back through the object's sized delete; LeakSanitizer sees it otherwise.
TEST_P(PluginContract, AThrowingHostBaseLeavesNothingBehind) {
    // Makes the next factory call fail inside the host base's constructor.
    failNextPluginConstruction();
    base::core::testing::expectThrowsWithMessage<IOException>([&] { mLibrary->create(); },
                                                             String("The host refused to construct the plug-in"));
    // No constructor line reached the log, and the factory still works afterwards, with the
    // SmartPtr holding the only reference.
    EXPECT_TRUE(takeCalls().empty());
    SmartPtr<AudioHostApiPlugin> const next(mLibrary->create());
    EXPECT_EQ(next->getRefCount(), 1);
}

TEST_P(PluginContract, TestCrashOnlyLogsAndReturns) {
    SmartPtr<AudioHostApiPlugin> const plugin = createPlugin(nullptr);
    CapturedOutput output;
    // testCrash writes one info log line and nothing to standard error, then returns.
    plugin->testCrash();
    EXPECT_EQ(describe(output.logLines()), std::vector<std::string>{"info Trying to crash"});
    EXPECT_EQ(output.err(), "");
}

TEST_P(PluginContract, CapabilitiesOfNoRecordAreNothing) {
    SmartPtr<AudioHostApiPlugin> const plugin = createPlugin(nullptr);
    // Drops anything logged while the plug-in was created, so the check below covers only the
    // update call.
    takeCalls();
    CapturedOutput output;
    // A null record yields no standard output and no call to the host.
    plugin->updateDeviceCapabilities(nullptr);
    output.stop();
    EXPECT_EQ(output.out(), "");
    EXPECT_TRUE(takeCalls().empty());
}

TEST_P(PluginContract, CreatingADeviceNeedsASelectedRecord) {
    SmartPtr<CombinedAudioHostApiBase> const hostApi(new CombinedAudioHostApiBase());
    SmartPtr<AudioHostApiPlugin> const withoutHostApi = createPlugin(nullptr);
    SmartPtr<AudioHostApiPlugin> const withoutRecord = createPlugin(hostApi.get());
    // Neither a plug-in with no host API nor one whose host API has no current device may create a
    // device; each throws IOException with the plug-in's own message.
    for (AudioHostApiPlugin* plugin : {withoutHostApi.get(), withoutRecord.get()})
        base::core::testing::expectThrowsWithMessage<IOException>([&] { plugin->createIoDevice(); },
                                                                 String(GetParam().noRecordMessage));
}

// A device record's settings for one pass of the test below, with a name for the trace.
struct RecordCase {
    char const* name;
    double rate;
    int32_t blockSize;
    int32_t fallbackBlockSize;
    int32_t inputs;
    int32_t outputs;
};

// What each device answers before doOpen: the Korvala device takes the record's wishes (block
// size 0 meaning 256), the PulseAudio one is fixed stereo output (rate 0 meaning 44100, block
// size 0 meaning the record's fallback).
TEST_P(PluginContract, DevicesAnswerBeforeTheyAreOpened) {
    // The fractional rate shows that rates are truncated to an integer, 48000.7 to 48000; the
    // zeros check each device's defaults.
    RecordCase const records[] = {
        {"all set", 48000.7, 512, 256, 2, 6},
        {"nothing set", 0, 0, 384, 0, 0},
        {"inputs only", 96000, 64, 256, 4, 0},
    };
    bool const alsa = GetParam().typeCode == 5;
    for (RecordCase const& c : records) {
        SCOPED_TRACE(c.name);
        SmartPtr<CombinedAudioHostApiBase> const hostApi(new CombinedAudioHostApiBase());
        SmartPtr<AudioIoDeviceBase> const record(new AudioIoDeviceBase(String("the id"), String("the second id")));
        record->setSampleRate(c.rate);
        record->setBlockSize(c.blockSize);
        record->setFallbackBlockSize(c.fallbackBlockSize);
        record->setInputCount(c.inputs);
        record->setOutputCount(c.outputs);
        hostApi->setCurrentDevice(record.get());
        SmartPtr<AudioHostApiPlugin> const plugin = createPlugin(hostApi.get());

        CapturedOutput output;
        engine::IoDevice* const raw = plugin->createIoDevice();
        // The factory hands the device over uncounted, as it does the plug-in.
        EXPECT_EQ(raw->getRefCount(), 0);
        SmartPtr<engine::IoDevice> const device(raw);
        output.stop();
        // Only Korvala logs, at error level, when it creates a device.
        EXPECT_EQ(describe(output.logLines()),
                  alsa ? std::vector<std::string>{"error Alsa Io Device created"} : std::vector<std::string>{});

        EXPECT_EQ(device->getTypeCode(), GetParam().typeCode);
        EXPECT_EQ(device->getInputLatency(), 0);
        if (alsa) {
            EXPECT_EQ(device->getNameId(), "the id");
            EXPECT_EQ(device->getSecondNameId(), "the second id");
            EXPECT_EQ(device->getNumInputChannels(), c.inputs);
            EXPECT_EQ(device->getNumOutputChannels(), c.outputs);
            EXPECT_EQ(device->getSampleRate(), double(int32_t(c.rate)));
            EXPECT_EQ(device->getBlockSize(), c.blockSize == 0 ? 256 : c.blockSize);
            EXPECT_EQ(device->getOutputLatency(), 0);
        } else {
            EXPECT_EQ(device->getNameId(), "pulseaudio");
            EXPECT_EQ(device->getSecondNameId(), "pulseaudio");
            EXPECT_EQ(device->getNumInputChannels(), 0);
            EXPECT_EQ(device->getNumOutputChannels(), 2);
            EXPECT_EQ(device->getSampleRate(), c.rate == 0 ? 44100.0 : double(int32_t(c.rate)));
            // In the nothing-set case the block size falls back to 384, and the PulseAudio device
            // reports that block size as its output latency too.
            int32_t const blockSize = c.blockSize == 0 ? c.fallbackBlockSize : c.blockSize;
            EXPECT_EQ(device->getBlockSize(), blockSize);
            EXPECT_EQ(device->getOutputLatency(), blockSize);
        }
    }
}

TEST_P(PluginContract, DeviceLastReleaseGoesThroughTheHostsDelete) {
    SmartPtr<CombinedAudioHostApiBase> const hostApi(new CombinedAudioHostApiBase());
    SmartPtr<AudioIoDeviceBase> const record(new AudioIoDeviceBase(String("x"), String("y")));
    hostApi->setCurrentDevice(record.get());
    SmartPtr<AudioHostApiPlugin> const plugin = createPlugin(hostApi.get());
    CapturedOutput output;
    // A temporary SmartPtr takes and drops the only reference, so the device's deletion goes
    // through doDeleteObject, which the host logs.
    SmartPtr<engine::IoDevice>(plugin->createIoDevice()).reset();
    output.stop();
    std::vector<std::string> const calls = takeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IoDevice::doDeleteObject"), calls.end());
    if (GetParam().typeCode == 5) {
        EXPECT_EQ(describe(output.logLines()),
                  (std::vector<std::string>{"error Alsa Io Device created", "error Alsa Io Device destroyed"}));
    }
}

// The operations the device base gives every back-end device.
TEST_P(PluginContract, DeviceBaseDefaults) {
    SmartPtr<CombinedAudioHostApiBase> const hostApi(new CombinedAudioHostApiBase());
    SmartPtr<AudioIoDeviceBase> const record(new AudioIoDeviceBase(String("x"), String("y")));
    hostApi->setCurrentDevice(record.get());
    SmartPtr<AudioHostApiPlugin> const plugin = createPlugin(hostApi.get());
    CapturedOutput output;
    SmartPtr<engine::IoDevice> const device(plugin->createIoDevice());
    output.stop();
    EXPECT_TRUE(device->isAvailable());
    EXPECT_EQ(device->getClockSourceCount(), 0);
    EXPECT_EQ(device->getSelectedClockSource(), 0);
    EXPECT_EQ(device->getHardwareBufferCount(), 0);
    // Clears the construction log so the final check sees only the calls made below.
    takeCalls();
    zul::core::TransportNode node;
    zul::core::Transport transport;
    device->selectClockSource(3);
    device->afterProcess();
    device->processIdle();
    device->onTransportStarted(&node);
    device->onTransportPositionChanged(&node);
    device->onTransportLooped(&node);
    device->onTempoChanged(&node);
    device->onTimeSignatureChanged(&node);
    device->requestTransportStart(&transport);
    device->requestTransportStop(&transport);
    device->onTransportStopped(&node);
    device->updateContext();
    device->engineAttached();
    device->engineDetached();
    // Only the listed hooks reach the log, in call order. Clock source selection, afterProcess,
    // processIdle and the position, loop, tempo and time-signature notifications log nothing,
    // while start and stop reach the node or transport passed in.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{
                               "TransportNode::transportStarted", "Transport::doRequestTransportStart",
                               "Transport::doRequestTransportStop", "TransportNode::transportStopped",
                               "IoDevice::updateContext", "IoDevice::engineAttached", "IoDevice::engineDetached"}));
}

// Runs every test once per plug-in and names each run after it, e.g.
// BothPlugins/PluginContract.DeviceBaseDefaults/Korvala.
INSTANTIATE_TEST_SUITE_P(BothPlugins, PluginContract, ::testing::Values(KORVALA, PURNISEL),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine::host::testing
