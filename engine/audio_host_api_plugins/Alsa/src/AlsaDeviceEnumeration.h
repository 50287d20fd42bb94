#pragma once

#include "base/core/String.h"

#include <functional>

namespace zul::preferences {

// Receives display name, device id and hardware path ("hw:CARD,DEVICE"); false ends the listing.
using AlsaPcmDeviceVisitor =
    std::function<bool(base::core::String const& displayName, base::core::String const& id, base::core::String const& path)>;

// Visits every playback PCM of every card the control interface reports. The id is made of card
// name, PCM name, card components, card driver, card duplicate number and PCM device number,
// joined by ";", so that it names the device whatever number the card gets next time.
void forEachAlsaPcmDevice(AlsaPcmDeviceVisitor const& visit);

// The hardware path of the device with that id as things stand now; empty when there is none.
base::core::String alsaGetHardwarePathForNameId(base::core::String const& nameId);

}  // namespace zul::preferences
