#pragma once

namespace zul::preferences {

// The state of a device offered for selection; the states are the static instances, passed and
// compared by address.
class SelectableAudioDeviceState {
public:
    static SelectableAudioDeviceState const ACTIVE;
    static SelectableAudioDeviceState const INACTIVE;

    char const* getName() const { return mName; }

    SelectableAudioDeviceState(SelectableAudioDeviceState const&) = delete;
    SelectableAudioDeviceState& operator=(SelectableAudioDeviceState const&) = delete;

private:
    explicit SelectableAudioDeviceState(char const* name) : mName(name) {}

    char const* mName;
};

}  // namespace zul::preferences
