/*
 * Plugs ALSA into the host's audio preferences. init sets up alsa-lib, then probes the host's
 * current device, if one is selected. getSelectableDevices reports each ALSA PCM device to the
 * host as active, and createIoDevice builds an AlsaIoDevice for the current device. The C-linkage
 * factory at the end hands the host a new instance.
 */
#include "Korvala.h"

#include "AlsaCapabilityProbe.h"
#include "AlsaDeviceEnumeration.h"
#include "AlsaIoDevice.h"

#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "AlsaLibInit.h"

#include "base/core/IOException.h"
#include "base/core/Log.h"

namespace zul::preferences {

using base::core::String;

void Korvala::init() {
    AlsaLibInit();
    CombinedAudioHostApiBase* const hostApi = getAudioHostApi();
    if (hostApi && hostApi->getCurrentDevice())
        updateDeviceCapabilities(hostApi->getCurrentDevice());
}

void Korvala::updateDeviceCapabilities(AudioIoDeviceBase* device) {
    if (device)
        probeAlsaDeviceCapabilities(*device);
}

void Korvala::getSelectableDevices() {
    CombinedAudioHostApiBase* const hostApi = getAudioHostApi();
    if (!hostApi)
        return;
    // The begin and finish calls bracket every add, even when no PCM device is found.
    hostApi->beginAddingSelectableDevicesFromEngine();
    forEachAlsaPcmDevice([hostApi](String const& displayName, String const& id, String const&) {
        hostApi->addSelectableDeviceFromEngine(displayName, id, &SelectableAudioDeviceState::ACTIVE, String(), String(),
                                               String());
        return true;
    });
    hostApi->finishAddingSelectableDevicesFromEngine();
}

engine::IoDevice* Korvala::createIoDevice() {
    CombinedAudioHostApiBase* const hostApi = getAudioHostApi();
    AudioIoDeviceBase* const record = hostApi ? hostApi->getCurrentDevice() : nullptr;
    // This covers both a missing host API and a host with no device selected.
    if (!record)
        throw base::core::IOException(String("No ALSA device selected."));
    return new AlsaIoDevice(record);
}

void Korvala::testCrash() { base::core::log(String(), base::core::info, String("Trying to crash")); }

}  // namespace zul::preferences

// C linkage keeps this name unmangled, so the host can find the factory by that exact name.
extern "C" zul::preferences::AudioHostApiPlugin* createAudioHostApiPlugin() { return new zul::preferences::Korvala(); }
