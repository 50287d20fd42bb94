// The PulseAudio plug-in's own side of the contract: its processor table, what init and the
// capability report tell the host, in their order.

#include "PulseAudioProcessor.h"
#include "PurniselIoDevice.h"

#include "PluginLibrary.h"
#include "VirtualSlot.h"

#include "engine/host/HostControl.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/SmartPtr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zul::preferences {
namespace {

using base::core::SmartPtr;
using base::core::String;
using base::core::testing::slotOf;
using engine::host::takeCalls;

// slotOf gives a member's index in its table. The processor's process, setLatency and threadDied
// must sit at 2, 3 and 4, and the device's at 44, 45 and 46, in the same order. The cast picks the
// process overload that takes no arguments.
TEST(PurniselTables, ProcessorOperationsFollowTheDeviceTable) {
    EXPECT_EQ(slotOf(&PulseAudioProcessor::process), 2);
    EXPECT_EQ(slotOf(&PulseAudioProcessor::setLatency), 3);
    EXPECT_EQ(slotOf(&PulseAudioProcessor::threadDied), 4);
    EXPECT_EQ(slotOf(static_cast<void (PurniselIoDevice::*)()>(&PurniselIoDevice::process)), 44);
    EXPECT_EQ(slotOf(&PurniselIoDevice::setLatency), 45);
    EXPECT_EQ(slotOf(&PurniselIoDevice::threadDied), 46);
}

// takeCalls in the constructor throws away the host calls made while the library loads and the
// plug-in is created, so each test sees only its own calls.
class PurniselPlugin : public ::testing::Test {
protected:
    PurniselPlugin() : mLibrary(PURNISEL_PLUGIN), mPlugin(mLibrary.create()) { takeCalls(); }

    // Declared before mPlugin, so the library is built first and destroyed last, after the plug-in
    // has been released.
    engine::host::testing::PluginLibrary mLibrary;
    SmartPtr<AudioHostApiPlugin> mPlugin;
};

// media.role is set to music before init, and the test expects init to replace it with production.
TEST_F(PurniselPlugin, InitNamesTheApplicationAndReportsTheFixedCapabilities) {
    ::setenv("PULSE_PROP_media.role", "music", 1);
    SmartPtr<CombinedAudioHostApiBase> const hostApi(new CombinedAudioHostApiBase());
    SmartPtr<AudioIoDeviceBase> const record(new AudioIoDeviceBase(String("a"), String("b")));
    hostApi->setCurrentDevice(record.get());
    mPlugin->setAudioHostApi(hostApi.get());
    mPlugin->init();

    EXPECT_STREQ(std::getenv("PULSE_PROP_application.name"), "Vexmar Studio");
    EXPECT_STREQ(std::getenv("PULSE_PROP_application.icon_name"), "vexmar-studio");
    EXPECT_STREQ(std::getenv("PULSE_PROP_media.role"), "production");
    // The list is held once by the plug-in during the call; afterwards only the host holds it.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"setSupportedSampleRates count 6 refs 1",
                                                     "setBlockSizeRange 512 128 2048 64 false", "setInputCount 0",
                                                     "setOutputCount 2"}));
    // After init the rate list's count is 1: the record is its only holder.
    ASSERT_TRUE(record->getSupportedSampleRates());
    EXPECT_EQ(record->getSupportedSampleRates()->getRefCount(), 1);
    EXPECT_EQ(record->getSupportedSampleRates()->toVector(),
              (std::vector<double>{44100, 48000, 88200, 96000, 176400, 192000}));
}

// init runs twice, first with a host API that has no current device and then with no host API at
// all. Neither run may report anything to the host.
TEST_F(PurniselPlugin, InitWithoutASelectedRecordReportsNothing) {
    SmartPtr<CombinedAudioHostApiBase> const hostApi(new CombinedAudioHostApiBase());
    mPlugin->setAudioHostApi(hostApi.get());
    mPlugin->init();
    mPlugin->setAudioHostApi(nullptr);
    mPlugin->init();
    EXPECT_TRUE(takeCalls().empty());
}

// Both calls must pass straight through to the host's own implementations, which record themselves
// with "(host)".
TEST_F(PurniselPlugin, KeepsTheHostsDefaultDeviceList) {
    mPlugin->getSelectableDevices();
    mPlugin->updateClientsAndPorts();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"getSelectableDevices (host)", "updateClientsAndPorts (host)"}));
}

}  // namespace
}  // namespace zul::preferences
