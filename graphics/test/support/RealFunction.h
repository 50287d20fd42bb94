/* For the preloaded checks of the tests: the real function behind a name they wrap. The JVM loads
 * our libraries, and the system libraries with them, as local libraries, so the real functions
 * are found in the system library's own handle, not in the global scope a preload interposes on. */
#pragma once

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

static inline void* realFunction(char const* library, char const* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* function = handle ? dlsym(handle, name) : NULL;
    if (!function) {
        fprintf(stderr, "no %s to wrap\n", name);
        _exit(4);
    }
    return function;
}
