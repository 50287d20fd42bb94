#pragma once

#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/SelectableAudioDeviceState.h"

#include "base/core/Object.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <vector>

namespace zul::preferences {

// The host's object for one host API: the device the user selected, and the devices a back-end
// offers for selection.
class CombinedAudioHostApiBase : public base::core::Object {
public:
    struct SelectableDevice {
        base::core::String displayName;
        base::core::String id;
        SelectableAudioDeviceState const* state;
        base::core::String inputsText;
        base::core::String outputsText;
        base::core::String detailsText;
    };

    CombinedAudioHostApiBase();
    ~CombinedAudioHostApiBase() override;

    // A listing replaces the previous list once it is finished.
    void beginAddingSelectableDevicesFromEngine();
    void addSelectableDeviceFromEngine(base::core::String const& displayName, base::core::String const& id,
                                       SelectableAudioDeviceState const* state, base::core::String const& inputsText,
                                       base::core::String const& outputsText, base::core::String const& detailsText);
    void finishAddingSelectableDevicesFromEngine();

    // The record of the selected device; null when none is selected.
    AudioIoDeviceBase* getCurrentDevice() const { return mCurrentDevice.get(); }
    void setCurrentDevice(AudioIoDeviceBase* device) { mCurrentDevice = device; }
    std::vector<SelectableDevice> const& getSelectableDevices() const { return mDevices; }

private:
    base::core::SmartPtr<AudioIoDeviceBase> mCurrentDevice;
    std::vector<SelectableDevice> mDevices;
    std::vector<SelectableDevice> mDevicesBeingAdded;
};

}  // namespace zul::preferences
