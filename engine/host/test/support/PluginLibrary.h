#pragma once

#include "zul/preferences/AudioHostApiPlugin.h"

#include <string>

namespace engine::host::testing {

// A back-end plug-in loaded the way the engine host loads it: dlopen with RTLD_NOW, so that every
// name it needs from the host must resolve at once. Unloaded at the end.
class PluginLibrary {
public:
    explicit PluginLibrary(std::string const& path);  // std::runtime_error with dlerror's text
    ~PluginLibrary();
    PluginLibrary(PluginLibrary const&) = delete;
    PluginLibrary& operator=(PluginLibrary const&) = delete;

    // The plug-in's createAudioHostApiPlugin.
    zul::preferences::AudioHostApiPlugin* create() const { return mCreate(); }

private:
    void* mHandle;
    zul::preferences::AudioHostApiPlugin* (*mCreate)();
};

}  // namespace engine::host::testing
