/*
 * Makes seeded noise and click trains that come out the same on every run for the same arguments.
 */
#include "TestSignals.h"

#include <cmath>
#include <random>

namespace kadrilo_test {

std::vector<float> whiteNoise(size_t frames, float amplitude, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> samples(frames);
    for (float& sample : samples)
        sample = uniform(random);
    return samples;
}

ClickTrain clickTrain(int count, long firstFrame, long spacing, float amplitude, float rate, float bedAmplitude) {
    ClickTrain train;
    // Leaves one second after the last click slot: 3 clicks from 1000, 4410 apart at 44100 Hz,
    // give 1000 + 13230 + 44100 = 58330 frames.
    size_t const frames = size_t(firstFrame + spacing * count + long(rate));
    train.samples = bedAmplitude > 0.0f ? whiteNoise(frames, bedAmplitude, 7) : std::vector<float>(frames, 0.0f);
    // 2 ms is 88 frames at 44100 Hz; the seeds are fixed, so every click uses the same burst.
    long const clickLength = long(rate * 0.002f);
    std::vector<float> const burst = whiteNoise(size_t(clickLength), amplitude, 11);
    for (int c = 0; c < count; ++c) {
        long const at = firstFrame + spacing * c;
        train.clickFrames.push_back(at);
        for (long i = 0; i < clickLength; ++i)
            train.samples[size_t(at + i)] += burst[size_t(i)] * std::exp(-5.0f * float(i) / float(clickLength));
    }
    return train;
}

}  // namespace kadrilo_test
