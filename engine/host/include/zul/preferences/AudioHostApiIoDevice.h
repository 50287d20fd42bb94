#pragma once

#include "engine/IoDevice.h"

#include "zul/core/Transport.h"

namespace zul::preferences {

// The base of the back-ends' devices: the engine device with the defaults of the operations that
// have no meaning for a back-end. Everything here is inline and becomes part of each device class.
class AudioHostApiIoDevice : public engine::IoDevice {
public:
    AudioHostApiIoDevice() = default;

    bool isAvailable() override { return true; }
    int32_t getClockSourceCount() override { return 0; }
    void selectClockSource(int32_t) override {}
    int32_t getSelectedClockSource() override { return 0; }
    int32_t getHardwareBufferCount() override { return 0; }
    void afterProcess() override {}
    void processIdle() override {}
    void onTransportStarted(zul::core::TransportNode* node) override { node->transportStarted(); }
    void onTransportPositionChanged(zul::core::TransportNode*) override {}
    void onTransportLooped(zul::core::TransportNode*) override {}
    void onTempoChanged(zul::core::TransportNode*) override {}
    void onTimeSignatureChanged(zul::core::TransportNode*) override {}
    void requestTransportStart(zul::core::Transport* transport) override { transport->doRequestTransportStart(); }
    void requestTransportStop(zul::core::Transport* transport) override { transport->doRequestTransportStop(); }
    void onTransportStopped(zul::core::TransportNode* node) override { node->transportStopped(); }
};

}  // namespace zul::preferences
