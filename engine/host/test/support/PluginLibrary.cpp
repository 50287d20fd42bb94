/*
 * Loads a back-end plug-in with dlopen and looks up its createAudioHostApiPlugin entry; either
 * failure throws.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>
#include <stdexcept>

namespace engine::host::testing {

PluginLibrary::PluginLibrary(std::string const& path) : mHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!mHandle)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    mCreate = reinterpret_cast<zul::preferences::AudioHostApiPlugin* (*)()>(dlsym(mHandle, "createAudioHostApiPlugin"));
    if (!mCreate) {
        // The handle is closed here because a throwing constructor never runs the destructor.
        dlclose(mHandle);
        throw std::runtime_error("no createAudioHostApiPlugin in " + path);
    }
}

PluginLibrary::~PluginLibrary() { dlclose(mHandle); }

}  // namespace engine::host::testing
