#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Test signals made by the tests themselves: deterministic noise and click trains.
namespace kadrilo_test {

// Uniform noise in [-amplitude, amplitude), the same for the same seed.
std::vector<float> whiteNoise(size_t frames, float amplitude, uint32_t seed);

struct ClickTrain {
    std::vector<float> samples;
    std::vector<long> clickFrames;
};

// `count` clicks, `spacing` frames apart from `firstFrame`, on a bed of noise of `bedAmplitude`
// (0: silence). A click is a 2 ms burst of noise with amplitude `amplitude` that decays
// exponentially, the kind of attack a drum hit has.
ClickTrain clickTrain(int count, long firstFrame, long spacing, float amplitude, float rate,
                      float bedAmplitude = 0.0f);

}  // namespace kadrilo_test
