/*
 * Loads the plugin library, hands the plugin a combined host API and starts taking host calls.
 * selectDevice makes a new device record current on that API, and createDevice wraps the IoDevice
 * the plugin then creates.
 */
#include "KorvalaTestHost.h"

#include "engine/IoDevice.h"
#include "engine/host/HostControl.h"

namespace engine::alsa::testing {

using base::core::SmartPtr;
using base::core::String;

KorvalaTestHost::KorvalaTestHost()
    : mLibrary(KORVALA_PLUGIN), mHostApi(new zul::preferences::CombinedAudioHostApiBase()),
      mPlugin(mLibrary.create()) {
    mPlugin->setAudioHostApi(mHostApi.get());
    engine::host::takeCalls();
}

// Clears the host's block size filter so that none outlives this host.
KorvalaTestHost::~KorvalaTestHost() { engine::host::setBlockSizeFilter(nullptr); }

zul::preferences::AudioIoDeviceBase& KorvalaTestHost::selectDevice(std::string const& nameId) {
    mRecord = new zul::preferences::AudioIoDeviceBase(String(nameId), String("second name"));
    mHostApi->setCurrentDevice(mRecord.get());
    return *mRecord;
}

SmartPtr<engine::IoDevice> KorvalaTestHost::createDevice() { return SmartPtr<engine::IoDevice>(mPlugin->createIoDevice()); }

}  // namespace engine::alsa::testing
