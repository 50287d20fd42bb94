/*
 * Host API record that collects the device list a plug-in reports in three steps: begin clears a
 * staging list, each add logs its fields and appends one entry, and finish moves the staging list
 * into mDevices. Here mDevices changes only at finish, so an enumeration that never reaches finish
 * leaves the previous list in place.
 */
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "engine/host/HostControl.h"

#include <utility>

namespace zul::preferences {

using engine::host::recordCall;

SelectableAudioDeviceState const SelectableAudioDeviceState::ACTIVE("active");
SelectableAudioDeviceState const SelectableAudioDeviceState::INACTIVE("inactive");

CombinedAudioHostApiBase::CombinedAudioHostApiBase() = default;

CombinedAudioHostApiBase::~CombinedAudioHostApiBase() = default;

void CombinedAudioHostApiBase::beginAddingSelectableDevicesFromEngine() {
    recordCall("beginAddingSelectableDevicesFromEngine");
    mDevicesBeingAdded.clear();
}

void CombinedAudioHostApiBase::addSelectableDeviceFromEngine(base::core::String const& displayName,
                                                             base::core::String const& id,
                                                             SelectableAudioDeviceState const* state,
                                                             base::core::String const& inputsText,
                                                             base::core::String const& outputsText,
                                                             base::core::String const& detailsText) {
    // Fields are joined by " | ", and a null state is logged as "null" so the line can still be
    // built.
    recordCall("addSelectableDeviceFromEngine " + displayName.getStdString() + " | " + id.getStdString() + " | " +
               (state ? state->getName() : "null") + " | " + inputsText.getStdString() + " | " +
               outputsText.getStdString() + " | " + detailsText.getStdString());
    mDevicesBeingAdded.push_back({displayName, id, state, inputsText, outputsText, detailsText});
}

void CombinedAudioHostApiBase::finishAddingSelectableDevicesFromEngine() {
    recordCall("finishAddingSelectableDevicesFromEngine");
    mDevices = std::move(mDevicesBeingAdded);
    // A moved-from vector is valid but unspecified, so clearing it guarantees the next add starts
    // from an empty staging list.
    mDevicesBeingAdded.clear();
}

}  // namespace zul::preferences
