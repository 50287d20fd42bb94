#pragma once

#include "zul/preferences/AudioHostApiPlugin.h"

namespace zul::preferences {

// The ALSA back-end: lists the ALSA PCM devices, probes the selected one and creates its device.
class Korvala : public AudioHostApiPlugin {
public:
    Korvala() = default;
    ~Korvala() override = default;

    void init() override;
    void deinit() override {}
    void updateDeviceCapabilities(AudioIoDeviceBase* device) override;
    void getSelectableDevices() override;
    engine::IoDevice* createIoDevice() override;
    void testCrash() override;
};

}  // namespace zul::preferences
