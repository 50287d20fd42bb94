/*
 * Plugs the PulseAudio back-end into the host. init names the application to the server through
 * environment properties and, when the host already has a current device record, fills in that
 * record's rates, block sizes and channel counts. createIoDevice wraps the host's current record
 * in a new PurniselIoDevice. The exported C function at the end is how the host creates the
 * plug-in object.
 */
#include "Purnisel.h"

#include "PurniselIoDevice.h"

#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/IOException.h"
#include "base/core/ImmutableArrayData.h"
#include "base/core/Log.h"
#include "base/core/SmartPtr.h"

#include <cstdlib>
#include <vector>

namespace zul::preferences {

using base::core::String;

namespace {

// The rates every PulseAudio device offers; the server resamples whatever the sink runs at.
std::vector<double> const& supportedRates() {
    static std::vector<double> const rates{44100, 48000, 88200, 96000, 176400, 192000};
    return rates;
}

}  // namespace

// These variables must be set before any context opens so that the process's PulseAudio clients
// carry them. The overwrite flag 1 replaces values that are already set.
void Purnisel::init() {
    ::setenv("PULSE_PROP_application.name", "Vexmar Studio", 1);
    ::setenv("PULSE_PROP_application.icon_name", "vexmar-studio", 1);
    ::setenv("PULSE_PROP_media.role", "production", 1);
    CombinedAudioHostApiBase* const hostApi = getAudioHostApi();
    if (hostApi && hostApi->getCurrentDevice())
        updateDeviceCapabilities(hostApi->getCurrentDevice());
}

void Purnisel::updateDeviceCapabilities(AudioIoDeviceBase* device) {
    if (!device)
        return;
    base::core::SmartPtr<base::core::ImmutableArrayData<double>> const rates(
        new base::core::ImmutableArrayData<double>(supportedRates()));
    device->setSupportedSampleRates(rates.get());
    device->setBlockSizeRange(512, 128, 2048, 64, false);
    device->setInputCount(0);
    device->setOutputCount(2);
}

engine::IoDevice* Purnisel::createIoDevice() {
    CombinedAudioHostApiBase* const hostApi = getAudioHostApi();
    AudioIoDeviceBase* const record = hostApi ? hostApi->getCurrentDevice() : nullptr;
    // The device constructor dereferences the record, so a missing record must fail here, before
    // any device is built.
    if (!record)
        throw base::core::IOException(String("No PulseAudio device selected."));
    return new PurniselIoDevice(record);
}

void Purnisel::testCrash() { base::core::log(String(), base::core::info, String("Trying to crash")); }

}  // namespace zul::preferences

extern "C" zul::preferences::AudioHostApiPlugin* createAudioHostApiPlugin() { return new zul::preferences::Purnisel(); }
