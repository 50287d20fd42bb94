#pragma once

#include "FakeAlsaSystem.h"
#include "PluginLibrary.h"

#include "zul/preferences/AudioHostApiPlugin.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/SmartPtr.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::alsa::testing {

// A test case as the engine host with Korvala loaded over a fake sound system: the plug-in
// object, the host API object it reports to, and the record of the selected device.
class KorvalaTestHost : public ::testing::Test {
protected:
    KorvalaTestHost();
    ~KorvalaTestHost() override;

    // A new record with that name id, made the host's current device.
    zul::preferences::AudioIoDeviceBase& selectDevice(std::string const& nameId);
    // A new device for the current record (the host holds the one reference).
    base::core::SmartPtr<engine::IoDevice> createDevice();

    FakeAlsaSystem mAlsa;
    engine::host::testing::PluginLibrary mLibrary;
    base::core::SmartPtr<zul::preferences::CombinedAudioHostApiBase> mHostApi;
    base::core::SmartPtr<zul::preferences::AudioHostApiPlugin> mPlugin;
    base::core::SmartPtr<zul::preferences::AudioIoDeviceBase> mRecord;
};

}  // namespace engine::alsa::testing
