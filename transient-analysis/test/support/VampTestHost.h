#pragma once

#include <vamp-hostsdk/Plugin.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// A small Vamp host for the plug-in's tests: loads kadrilo1 from VAMP_PATH through the host
// SDK, without adapters unless asked, so that every call reaches the plug-in as a host makes it.
namespace kadrilo_test {

constexpr char const* PLUGIN_KEY = "kadrilo1:Kadrilo1";

struct Transient {
    long frame;    // the feature's timestamp as a frame at the host's rate
    float strength;
};

// adapterFlags: the host SDK's PluginLoader::AdapterFlags to wrap the plug-in in (0: none).
std::unique_ptr<Vamp::Plugin> loadKadrilo(float sampleRate, int adapterFlags = 0);

// Initialises for one channel with step = block size, sets the parameters, feeds the samples in
// blocks (the last one padded with zeros) and collects output 0, getRemainingFeatures included.
std::vector<Transient> runKadrilo(std::vector<float> const& samples, float sampleRate, size_t blockSize,
                                  std::map<std::string, float> const& parameters = {});

// Feeds samples into an initialised plug-in from timestamp frame `firstFrame` and collects
// output 0, getRemainingFeatures included.
std::vector<Transient> feedBlocks(Vamp::Plugin& plugin, std::vector<float> const& samples, float sampleRate,
                                  size_t blockSize, long firstFrame = 0);

std::vector<Transient> transientsOf(Vamp::Plugin::FeatureSet const& features, float sampleRate);

}  // namespace kadrilo_test
