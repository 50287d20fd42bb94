#pragma once

#include <cmath>
#include <cstdint>

namespace zul::preferences {

// Frames of a stream latency given in microseconds, rounded up.
inline int32_t latencyFrames(uint64_t microseconds, int32_t sampleRate) {
    uint64_t const product = microseconds * uint64_t(sampleRate);
    return int32_t(std::ceil(double(product) / 1000000.0));
}

}  // namespace zul::preferences
