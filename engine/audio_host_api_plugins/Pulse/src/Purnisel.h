#pragma once

#include "zul/preferences/AudioHostApiPlugin.h"

namespace zul::preferences {

// The PulseAudio back-end: one fixed stereo output device playing through the server's default
// sink. It keeps the host's default device list.
class Purnisel : public AudioHostApiPlugin {
public:
    Purnisel() = default;
    ~Purnisel() override = default;

    void init() override;
    void deinit() override {}
    void updateDeviceCapabilities(AudioIoDeviceBase* device) override;
    engine::IoDevice* createIoDevice() override;
    void testCrash() override;
};

}  // namespace zul::preferences
