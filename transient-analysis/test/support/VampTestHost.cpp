/*
 * Loads the plug-in through the host SDK's PluginLoader and owns it in a unique_ptr. runKadrilo
 * sets the parameters, initialises one channel with step equal to block, and hands off to
 * feedBlocks. feedBlocks drives the shared BlockFeeder template with the host SDK's RealTime and
 * gathers output 0 through transientsOf after each call.
 */
#include "VampTestHost.h"

#include "BlockFeeder.h"

#include <vamp-hostsdk/PluginLoader.h>

#include <algorithm>
#include <stdexcept>

using Vamp::HostExt::PluginLoader;

namespace kadrilo_test {

std::unique_ptr<Vamp::Plugin> loadKadrilo(float sampleRate, int adapterFlags) {
    Vamp::Plugin* plugin = PluginLoader::getInstance()->loadPlugin(PLUGIN_KEY, sampleRate, adapterFlags);
    // loadPlugin returns null when it cannot load the key, and that is turned into an exception.
    if (plugin == nullptr)
        throw std::runtime_error("kadrilo1 not found on VAMP_PATH");
    return std::unique_ptr<Vamp::Plugin>(plugin);
}

std::vector<Transient> transientsOf(Vamp::Plugin::FeatureSet const& features, float sampleRate) {
    std::vector<Transient> transients;
    auto const output = features.find(0);
    // A feature set without output 0 yields no transients.
    if (output == features.end())
        return transients;
    for (auto const& feature : output->second)
        transients.push_back({Vamp::RealTime::realTime2Frame(feature.timestamp, (unsigned int)sampleRate),
                              feature.values.empty() ? -1.0f : feature.values[0]});
    return transients;
}

std::vector<Transient> feedBlocks(Vamp::Plugin& plugin, std::vector<float> const& samples, float sampleRate,
                                  size_t blockSize, long firstFrame) {
    std::vector<Transient> transients;
    // The explicit template argument selects the BlockFeeder template, not this overload.
    feedBlocks<Vamp::RealTime>(plugin, samples, (unsigned int)sampleRate, blockSize, firstFrame,
                               [&](Vamp::Plugin::FeatureSet const& features) {
                                   auto const found = transientsOf(features, sampleRate);
                                   transients.insert(transients.end(), found.begin(), found.end());
                               });
    return transients;
}

std::vector<Transient> runKadrilo(std::vector<float> const& samples, float sampleRate, size_t blockSize,
                                  std::map<std::string, float> const& parameters) {
    auto plugin = loadKadrilo(sampleRate);
    for (auto const& [identifier, value] : parameters)
        plugin->setParameter(identifier, value);
    if (!plugin->initialise(1, blockSize, blockSize))
        throw std::runtime_error("kadrilo1 refused to initialise");
    return feedBlocks(*plugin, samples, sampleRate, blockSize);
}

}  // namespace kadrilo_test
