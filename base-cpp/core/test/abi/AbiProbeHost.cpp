// The host of the plug-in probe: exports the core from its own object files, loads the plug-in
// with RTLD_NOW (every core name must resolve at once), makes an Object subclass in the plug-in,
// releases it through the host's operator delete and catches an IOException thrown there.

#include "base/core/IOException.h"
#include "base/core/Object.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>

using base::core::IOException;
using base::core::Object;
using base::core::SmartPtr;

namespace {

int failures = 0;

void check(bool condition, char const* what) {
    if (!condition) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s plugin.so\n", argv[0]);
        return 2;
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "FAILED: dlopen: %s\n", dlerror());
        return 1;
    }
    auto* create = reinterpret_cast<Object* (*)(int*)>(dlsym(plugin, "abiProbeCreateObject"));
    auto* throwIn = reinterpret_cast<void (*)(int)>(dlsym(plugin, "abiProbeThrow"));
    check(create && throwIn, "the plug-in exports its two probe functions");
    // The plug-in carries no copy of the core: these names come from the host.
    check(dlsym(plugin, "_ZN4base4core6ObjectdlEPvm") == nullptr, "no operator delete of its own");
    check(dlsym(plugin, "_ZNK4base4core6Object17decrementRefCountEv") == nullptr, "no reference counting of its own");
    if (!create || !throwIn)
        return 1;

    int destroyed = 0;
    {
        SmartPtr<Object> object(create(&destroyed));
        check(object->getRefCount() == 1, "the host counts the plug-in's object");
        std::string const text = object->asString().getStdString();
        check(text.find("PluginObject") != std::string::npos && text.find('@') != std::string::npos,
              "asString names the plug-in's class");
    }
    check(destroyed == 1, "the last release deletes the plug-in's object");

    bool caught = false;
    try {
        throwIn(7);
    } catch (IOException const& e) {
        caught = e.getMessage() == "thrown in the plug-in: 7";
    }
    check(caught, "an IOException thrown in the plug-in is caught by the host");

    dlclose(plugin);
    if (failures == 0)
        std::printf("ABI probe passed\n");
    return failures == 0 ? 0 : 1;
}
