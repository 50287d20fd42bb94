// The plug-in's analysis (one fused inverse transform per window, the passes over each block,
// the vector input copy) against the plain reference: the same transients, time and strength
// printed exactly, over signals that exercise the filter bank, the envelopes, the noise floor
// and the non-finite input rule, at block sizes below, around and above the FFT size.
#include "BlockFeeder.h"
#include "KadriloOld.h"
#include "ReferenceKadrilo.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using kadrilo_test::ReferenceKadrilo;

namespace {

constexpr float RATE = 44100.0f;
constexpr size_t FRAMES = size_t(RATE * 2.5f);

std::vector<float> noise() {
    return kadrilo_test::whiteNoise(FRAMES, 0.5f, 3);
}

// 40 ms sine bursts with a 5 ms attack every 0.3 s, stepping through the bands and levels.
std::vector<float> toneBursts() {
    std::vector<float> samples(FRAMES, 0.0f);
    float const frequencies[] = {80.0f, 440.0f, 1500.0f, 3000.0f, 9000.0f};
    float const levels[] = {0.9f, 0.2f, 0.05f};
    long const length = long(RATE * 0.04f), attack = long(RATE * 0.005f);
    for (int burst = 0; burst * 0.3f + 0.1f < 2.4f; ++burst) {
        long const at = long(RATE * (0.1f + 0.3f * float(burst)));
        float const f = frequencies[burst % 5], level = levels[burst % 3];
        for (long i = 0; i < length; ++i) {
            float const envelope = i < attack ? float(i) / float(attack) : std::exp(-8.0f * float(i - attack) / float(length));
            samples[size_t(at + i)] = level * envelope * std::sin(2.0f * float(M_PI) * f * float(i) / RATE);
        }
    }
    return samples;
}

std::vector<float> clicks() {
    return kadrilo_test::clickTrain(9, 4410, 11025, 0.8f, RATE, 0.01f).samples;
}

// What a float file can hold besides ordinary samples: NaN, infinities, denormals and negative
// zero scattered over clicks, a stretch of denormals alone, and near the end the largest
// floats (whose level holds the slow envelopes up for seconds).
std::vector<float> nonFiniteAndDenormal() {
    std::vector<float> samples = kadrilo_test::clickTrain(9, 4410, 11025, 0.5f, RATE, 0.001f).samples;
    samples.resize(FRAMES);
    float const specials[] = {NAN, INFINITY, -INFINITY, 1e-40f, -1e-45f, -0.0f, FLT_MIN / 2};
    for (size_t i = 17, n = 0; i < samples.size(); i += 997 + 13 * (n % 5), ++n)
        samples[i] = specials[n % 7];
    for (size_t i = size_t(RATE * 1.1f); i < size_t(RATE * 1.3f); ++i)
        samples[i] = (i % 3 == 0 ? 1e-39f : -1e-42f) * float(i % 5);
    samples[size_t(RATE * 2.3f)] = FLT_MAX;
    samples[size_t(RATE * 2.3f) + 1] = -FLT_MAX;
    return samples;
}

struct Parameters {
    float raiseThreshold;
    float noiseFloorDb;
};

// Every transient of the samples fed in blocks, one line each: time and strength exactly.
template <typename Detector>
std::string transientsOf(Detector& detector, std::vector<float> const& samples, size_t blockSize) {
    std::string text;
    kadrilo_test::feedBlocks<Vamp::RealTime>(
        detector, samples, (unsigned int)RATE, blockSize, 0, [&](Vamp::Plugin::FeatureSet const& features) {
            auto const output = features.find(0);
            if (output == features.end())
                return;
            for (auto const& feature : output->second) {
                char line[64];
                std::snprintf(line, sizeof line, "%d.%09d %.9g\n", feature.timestamp.sec, feature.timestamp.nsec,
                              double(feature.values.at(0)));
                text += line;
            }
        });
    return text;
}

TEST(AnalysisIdentity, PluginGivesTheReferenceTransientsExactly) {
    struct Signal {
        char const* name;
        std::vector<float> samples;
    };
    Signal const signals[] = {{"noise", noise()},
                              {"tone bursts", toneBursts()},
                              {"clicks", clicks()},
                              {"NaN, infinities and denormals", nonFiniteAndDenormal()}};
    struct Blocks {
        size_t step, size;
    };
    // From the smallest block the plug-in takes up to blocks longer than the signal.
    Blocks const blocks[] = {{256, 256}, {260, 260}, {1000, 1000}, {4096, 4096}, {8196, 8196}, {100004, 100004}};
    Parameters const parameters[] = {{12.0f, -60.0f}, {0.0f, -100.0f}, {15.0f, -45.0f}, {5.0f, -1000.0f}};
    size_t transients = 0;
    for (size_t s = 0; s < std::size(signals); ++s) {
        for (size_t b = 0; b < std::size(blocks); ++b) {
            // Every signal meets every block size and every parameter set; the sets take turns.
            Parameters const& set = parameters[(s + b) % std::size(parameters)];
            size_t const step = blocks[b].step, blockSize = blocks[b].size;
            SCOPED_TRACE(testing::Message() << signals[s].name << ", step " << step << ", block " << blockSize
                                            << ", threshold " << set.raiseThreshold << ", floor " << set.noiseFloorDb);
            ReferenceKadrilo reference(RATE, step, blockSize, set.raiseThreshold, set.noiseFloorDb);
            KadriloOld plugin(RATE);
            plugin.setParameter("RaiseThreshold", set.raiseThreshold);
            plugin.setParameter("NoiseFloor", set.noiseFloorDb);
            ASSERT_TRUE(plugin.initialise(1, step, blockSize));
            std::string const expected = transientsOf(reference, signals[s].samples, blockSize);
            EXPECT_EQ(transientsOf(plugin, signals[s].samples, blockSize), expected);
            transients += size_t(std::count(expected.begin(), expected.end(), '\n'));
        }
    }
    EXPECT_GT(transients, 100u);  // the comparison is between transients, not empty lists
}

}  // namespace
