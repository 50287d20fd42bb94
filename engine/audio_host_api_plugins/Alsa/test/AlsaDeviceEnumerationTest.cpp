// The devices Korvala offers, over a catalogue of fake cards: ids and display names with their
// duplicate numbers, devices without playback left out, failing control calls logged and passed
// over, and the hardware path found again from an id.

#include "CapturedOutput.h"
#include "KorvalaTestHost.h"

#include "engine/host/HostControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace engine::alsa::testing {
namespace {

using engine::host::takeCalls;
using engine::host::testing::CapturedOutput;
using engine::host::testing::describe;

// Two cards and a third of one name, two PCMs of one name, a capture-only PCM, and each control
// call failing once.
char const* const CATALOGUE =
    "card|0|Fake Card|DrvA|CA|\n"
    "pcm|0|Analog|both|\n"
    "pcm|1|Analog|playback|\n"
    "pcm|2|Mic|capture|\n"
    "pcm|3|Digital|both|\n"
    "card|1|Fake Card|DrvA|CB|\n"
    "pcm|0|Analog|both|\n"
    "card|2|Broken Open|DrvB|CX|ctl_open\n"
    "pcm|0|Never Seen|both|\n"
    "card|3|Broken Info|DrvB|CY|card_info\n"
    "pcm|0|Never Seen|both|\n"
    "card|5|Fake Card|DrvC|CC|\n"
    "pcm|0|Digital|both|pcm_info\n"
    "pcm|4|Digital|playback|\n";

struct ListedDevice {
    char const* displayName;
    char const* id;
    char const* path;
};

ListedDevice const LISTED[] = {
    {"Fake Card / Analog", "Fake Card;Analog;CA;DrvA;0;0", "hw:0,0"},
    {"Fake Card / Analog [2]", "Fake Card;Analog;CA;DrvA;0;1", "hw:0,1"},
    {"Fake Card / Digital", "Fake Card;Digital;CA;DrvA;0;3", "hw:0,3"},
    {"Fake Card [2] / Analog", "Fake Card;Analog;CB;DrvA;2;0", "hw:1,0"},
    {"Fake Card [3] / Digital", "Fake Card;Digital;CC;DrvC;3;4", "hw:5,4"},
};

// The host calls of one listing of these devices.
template <std::size_t N>
std::vector<std::string> listingCalls(ListedDevice const (&devices)[N]) {
    std::vector<std::string> calls = {"beginAddingSelectableDevicesFromEngine"};
    for (ListedDevice const& device : devices)
        calls.push_back(std::string("addSelectableDeviceFromEngine ") + device.displayName + " | " + device.id +
                        " | active |  |  | ");
    calls.push_back("finishAddingSelectableDevicesFromEngine");
    return calls;
}

class AlsaDeviceEnumeration : public KorvalaTestHost {
protected:
    void SetUp() override {
        mAlsa.setCards(CATALOGUE);
        mAlsa.setPcm("open_error -19");  // nothing here opens a PCM for good
        mAlsa.takeControlCalls();
    }

    // How often the probe of a record with this id names the device's hardware path.
    long scansOf(ListedDevice const& device) {
        selectDevice(device.id);
        CapturedOutput output;
        mPlugin->updateDeviceCapabilities(mRecord.get());
        output.stop();
        std::vector<std::string> const lines = describe(output.logLines());
        return std::count(lines.begin(), lines.end(), std::string("info scanning: ") + device.path);
    }
};

TEST_F(AlsaDeviceEnumeration, ListsEveryPlaybackPcmWithDuplicateNumbers) {
    CapturedOutput output;
    mPlugin->getSelectableDevices();
    output.stop();

    EXPECT_EQ(takeCalls(), listingCalls(LISTED));
    ASSERT_EQ(mHostApi->getSelectableDevices().size(), std::size(LISTED));
    EXPECT_EQ(mHostApi->getSelectableDevices()[0].state, &zul::preferences::SelectableAudioDeviceState::ACTIVE);

    EXPECT_EQ(describe(output.logLines()), (std::vector<std::string>{
                                               "error ALSA: error: snd_ctl_pcm_info(): No such file or directory",
                                               "error ALSA: error: snd_ctl_open(): No such device",
                                               "error ALSA: error: snd_ctl_card_info(): Input/output error",
                                               "error ALSA: error: snd_ctl_pcm_info(): Input/output error",
                                           }));
    // Every control handle that was opened is closed again, also after a failed card query.
    EXPECT_EQ(mAlsa.takeControlCalls(),
              (std::vector<std::string>{"open hw:0", "pcm_info 0 0", "pcm_info 0 1", "pcm_info 0 2", "pcm_info 0 3",
                                        "close hw:0", "open hw:1", "pcm_info 1 0", "close hw:1", "open hw:2",
                                        "open hw:3", "close hw:3", "open hw:5", "pcm_info 5 0", "pcm_info 5 4",
                                        "close hw:5"}));
}

TEST_F(AlsaDeviceEnumeration, NoCardsGiveAnEmptyList) {
    mAlsa.setCards("");
    mPlugin->getSelectableDevices();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"beginAddingSelectableDevicesFromEngine",
                                                     "finishAddingSelectableDevicesFromEngine"}));
}

// The probe finds the device's hardware path again from its id and names it.
TEST_F(AlsaDeviceEnumeration, FindsTheHardwarePathOfEachId) {
    for (ListedDevice const& device : LISTED) {
        SCOPED_TRACE(device.id);
        EXPECT_EQ(scansOf(device), 1);
    }
}

TEST_F(AlsaDeviceEnumeration, LookupStopsAtTheFirstMatchingDevice) {
    selectDevice(LISTED[0].id);
    CapturedOutput output;
    mPlugin->updateDeviceCapabilities(mRecord.get());
    output.stop();
    EXPECT_EQ(mAlsa.takeControlCalls(), (std::vector<std::string>{"open hw:0", "pcm_info 0 0", "close hw:0"}));
}

// An id of a capture-only PCM, of a card that is gone, or of the right card with another
// duplicate number names no device.
TEST_F(AlsaDeviceEnumeration, AnUnknownIdIsOneErrorLineAndNoCapabilityCall) {
    for (char const* id : {"Fake Card;Mic;CA;DrvA;0;2", "Gone;Analog;CA;DrvA;0;0", "Fake Card;Analog;CB;DrvA;0;0", ""}) {
        SCOPED_TRACE(id);
        selectDevice(id);
        takeCalls();
        CapturedOutput output;
        mPlugin->updateDeviceCapabilities(mRecord.get());
        output.stop();
        std::vector<engine::host::testing::LogLine> lines = output.logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(describe({lines.back()})[0], std::string("error Error updating device metadata for device ") + id +
                                                   ": Could not find hardware device for: " + id);
        EXPECT_TRUE(takeCalls().empty());
    }
}

// Drivers may report names that are not UTF-8: such a name is read as Latin-1, its device is
// listed and found again by its id, and the cards after it stay usable. Valid UTF-8, also beyond
// the BMP, is kept as it is.
TEST_F(AlsaDeviceEnumeration, NamesThatAreNotUtf8AreReadAsLatin1) {
    mAlsa.setCards("card|0|Carte Son\xe9|Drv\xff|C\x80|\n"
                   "pcm|0|Entr\xe9\x65|both|\n"
                   "pcm|1|\xf0\x9f\x8e\xb5 Out|playback|\n"
                   "card|1|Fake Card|DrvA|CA|\n"
                   "pcm|0|Analog|both|\n");
    ListedDevice const listed[] = {
        {"Carte Son\u00e9 / Entr\u00e9\x65", "Carte Son\u00e9;Entr\u00e9\x65;C\u0080;Drv\u00ff;0;0", "hw:0,0"},
        {"Carte Son\u00e9 / \U0001F3B5 Out", "Carte Son\u00e9;\U0001F3B5 Out;C\u0080;Drv\u00ff;0;1", "hw:0,1"},
        {"Fake Card / Analog", "Fake Card;Analog;CA;DrvA;0;0", "hw:1,0"},
    };
    mPlugin->getSelectableDevices();
    EXPECT_EQ(takeCalls(), listingCalls(listed));
    for (ListedDevice const& device : listed) {
        SCOPED_TRACE(device.path);
        EXPECT_EQ(scansOf(device), 1);
    }
}

}  // namespace
}  // namespace engine::alsa::testing
