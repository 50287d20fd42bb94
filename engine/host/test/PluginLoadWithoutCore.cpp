// Loads a back-end plug-in into a process that exports no core names. Success means the load was
// refused for an undefined name: the plug-in carries no core of its own.

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s plugin.so\n", argv[0]);
        return 2;
    }
    if (void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
        std::fprintf(stderr, "FAILED: the plug-in loaded without a host\n");
        dlclose(plugin);
        return 1;
    }
    char const* const reason = dlerror();
    if (!reason || !std::strstr(reason, "undefined symbol")) {
        std::fprintf(stderr, "FAILED: refused for another reason: %s\n", reason ? reason : "(none)");
        return 1;
    }
    std::printf("refused: %s\n", reason);
    return 0;
}
