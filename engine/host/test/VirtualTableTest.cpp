// The table orders the host and the plug-ins share: a plug-in built against other headers would
// call the wrong operation through every slot after a change.

#include "zul/preferences/AudioHostApiIoDevice.h"
#include "zul/preferences/AudioHostApiPlugin.h"

#include "VirtualSlot.h"

#include "base/core/ImmutableArrayData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using base::core::testing::slotOf;
using engine::IoDevice;
using zul::preferences::AudioHostApiPlugin;

// Each expected number is the slot index slotOf reports for the method; slots 0 to 5 come before
// doDeleteObject, so the plug-in's own operations start at 7 and follow declaration order up to
// testCrash at 13.
TEST(VirtualTables, PluginOperationsFollowTheObjectOperations) {
    EXPECT_EQ(slotOf(&AudioHostApiPlugin::doDeleteObject), 6);
    EXPECT_EQ(slotOf(&AudioHostApiPlugin::init), 7);
    EXPECT_EQ(slotOf(&AudioHostApiPlugin::deinit), 8);
    EXPECT_EQ(slotOf(&AudioHostApiPlugin::updateClientsAndPorts), 9);
    EXPECT_EQ(slotOf(&AudioHostApiPlugin::updateDeviceCapabilities), 10);
    EXPECT_EQ(slotOf(&AudioHostApiPlugin::getSelectableDevices), 11);
    EXPECT_EQ(slotOf(&AudioHostApiPlugin::createIoDevice), 12);
    // A method added, removed or reordered anywhere before testCrash moves it, so this last check
    // catches a change made in the middle of the list too.
    EXPECT_EQ(slotOf(&AudioHostApiPlugin::testCrash), 13);
}

// Checks the listed IoDevice operations, from doDeleteObject at 6 to onTransportStopped at 43, in
// one table.
TEST(VirtualTables, DeviceOperationsInTheirFixedOrder) {
    // Each entry keeps the method's name beside its numbers, so a failing check says which
    // operation moved, not only which two numbers differ.
    struct Slot {
        long actual;
        long expected;
        char const* name;
    };
    Slot const slots[] = {
        {slotOf(&IoDevice::doDeleteObject), 6, "doDeleteObject"},
        {slotOf(&IoDevice::updateContext), 7, "updateContext"},
        {slotOf(&IoDevice::isAvailable), 8, "isAvailable"},
        {slotOf(&IoDevice::getTypeCode), 9, "getTypeCode"},
        {slotOf(&IoDevice::getNameId), 10, "getNameId"},
        {slotOf(&IoDevice::getSecondNameId), 11, "getSecondNameId"},
        {slotOf(&IoDevice::getAudioRecordingLatency), 12, "getAudioRecordingLatency"},
        {slotOf(&IoDevice::getInputLatency), 13, "getInputLatency"},
        {slotOf(&IoDevice::getOutputLatency), 14, "getOutputLatency"},
        {slotOf(&IoDevice::getClockSourceCount), 15, "getClockSourceCount"},
        {slotOf(&IoDevice::selectClockSource), 16, "selectClockSource"},
        {slotOf(&IoDevice::getSelectedClockSource), 17, "getSelectedClockSource"},
        {slotOf(&IoDevice::getHardwareBufferCount), 18, "getHardwareBufferCount"},
        {slotOf(&IoDevice::doOpen), 19, "doOpen"},
        {slotOf(&IoDevice::close), 20, "close"},
        {slotOf(&IoDevice::start), 21, "start"},
        {slotOf(&IoDevice::stop), 22, "stop"},
        {slotOf(&IoDevice::abort), 23, "abort"},
        {slotOf(&IoDevice::silenceOutput), 24, "silenceOutput"},
        {slotOf(&IoDevice::getNumInputChannels), 25, "getNumInputChannels"},
        {slotOf(&IoDevice::getNumOutputChannels), 26, "getNumOutputChannels"},
        {slotOf(&IoDevice::getSampleRate), 27, "getSampleRate"},
        {slotOf(&IoDevice::getBlockSize), 28, "getBlockSize"},
        {slotOf(&IoDevice::copyInputToBuffer), 29, "copyInputToBuffer"},
        {slotOf(&IoDevice::copyBufferToOutput), 30, "copyBufferToOutput"},
        {slotOf(&IoDevice::engineAttached), 31, "engineAttached"},
        {slotOf(&IoDevice::engineDetached), 32, "engineDetached"},
        {slotOf(&IoDevice::beforeProcess), 33, "beforeProcess"},
        {slotOf(&IoDevice::afterProcess), 34, "afterProcess"},
        {slotOf(&IoDevice::processIdle), 35, "processIdle"},
        {slotOf(&IoDevice::onTransportStarted), 36, "onTransportStarted"},
        {slotOf(&IoDevice::onTransportPositionChanged), 37, "onTransportPositionChanged"},
        {slotOf(&IoDevice::onTransportLooped), 38, "onTransportLooped"},
        {slotOf(&IoDevice::onTempoChanged), 39, "onTempoChanged"},
        {slotOf(&IoDevice::onTimeSignatureChanged), 40, "onTimeSignatureChanged"},
        {slotOf(&IoDevice::requestTransportStart), 41, "requestTransportStart"},
        {slotOf(&IoDevice::requestTransportStop), 42, "requestTransportStop"},
        {slotOf(&IoDevice::onTransportStopped), 43, "onTransportStopped"},
    };
    // EXPECT_EQ does not end the loop, so one method inserted before close reports close as 21
    // instead of 20, and every later entry shifted by one as well.
    for (Slot const& slot : slots)
        EXPECT_EQ(slot.actual, slot.expected) << slot.name;
}

#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Checks the raw byte layout rather than the accessors alone: bytes 16 to 23 must hold the item
// pointer and bytes 24 to 27 the count.
TEST(VirtualTables, ImmutableArrayDataHoldsTheArrayThenTheCount) {
    using List = base::core::ImmutableArrayData<double>;
    // A size other than 32 bytes fails the build before any offset is read.
    static_assert(sizeof(List) == 32);
    List const list({1.5, 2.5});
    double const* items;
    int32_t count;
    // memcpy from the byte offsets reads the fields without casting the object to another type,
    // which keeps alignment and aliasing rules.
    std::memcpy(&items, reinterpret_cast<unsigned char const*>(&list) + 16, sizeof(items));
    std::memcpy(&count, reinterpret_cast<unsigned char const*>(&list) + 24, sizeof(count));
    // Equality with getItems shows the bytes at 16 are the array pointer itself; the count 2
    // matches the two values given, and items[1] being 2.5 shows the pointer leads to them in
    // order.
    EXPECT_EQ(items, list.getItems());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(items[1], 2.5);
}

}  // namespace
