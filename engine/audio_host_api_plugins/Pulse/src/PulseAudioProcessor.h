#pragma once

#include "base/core/String.h"

#include <cstdint>

namespace zul::preferences {

// How the PulseAudio thread reaches its device: one engine cycle, a measured latency, a failure.
class PulseAudioProcessor {
public:
    virtual ~PulseAudioProcessor() = default;
    virtual void process() = 0;
    virtual void setLatency(int32_t frames) = 0;
    virtual void threadDied(base::core::String const& message) = 0;
};

}  // namespace zul::preferences
