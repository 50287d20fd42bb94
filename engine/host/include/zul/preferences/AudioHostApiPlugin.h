#pragma once

#include "base/core/Object.h"

namespace engine {
class IoDevice;
}

namespace zul::preferences {

class AudioIoDeviceBase;
class CombinedAudioHostApiBase;

// What a back-end plug-in's createAudioHostApiPlugin returns. The host drives it through these
// operations, in this table order, which is fixed between the host and every plug-in.
class AudioHostApiPlugin : public base::core::Object {
public:
    AudioHostApiPlugin();
    ~AudioHostApiPlugin() override;

    // init and updateDeviceCapabilities hand the device record lists (base::core::ImmutableArrayData)
    // that the plug-in built: their operation table and destructor are the plug-in's code. The host
    // must release every such list it kept before it unloads the plug-in's library; releasing one
    // afterwards calls code that is gone.
    virtual void init() = 0;
    virtual void deinit() = 0;
    virtual void updateClientsAndPorts();
    virtual void updateDeviceCapabilities(AudioIoDeviceBase* device) = 0;
    virtual void getSelectableDevices();
    // A new device with reference count 0, for the host's current device record.
    virtual engine::IoDevice* createIoDevice() = 0;
    virtual void testCrash() = 0;

    // The host API object holding the current device record; may be null. Not owned: the host
    // keeps it alive while the plug-in lives.
    CombinedAudioHostApiBase* getAudioHostApi() const;
    void setAudioHostApi(CombinedAudioHostApiBase* hostApi);

private:
    CombinedAudioHostApiBase* mHostApi;
};

}  // namespace zul::preferences

// The one entry point of a back-end plug-in: a new plug-in object with reference count 0, which
// the host then owns by reference counting.
extern "C" zul::preferences::AudioHostApiPlugin* createAudioHostApiPlugin();
