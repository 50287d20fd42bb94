/*
 * Decides once, during static initialisation, whether a tracer is attached, by scanning the
 * process status file for its TracerPid line.
 */
#include "DebuggerDetection.h"

#include "base/core/Assertions.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace base::core {

bool tracerPidIsSet(char const* statusPath) {
    std::FILE* const file = std::fopen(statusPath, "re");
    if (!file)
        return false;
    constexpr char const* KEY = "TracerPid:\t";
    // The length of KEY with its tab; the comparison ignores case.
    constexpr std::size_t KEY_LENGTH = 11;
    bool traced = false;
    char* line = nullptr;
    std::size_t capacity = 0;
    // getline grows line as needed and reuses it on each pass, so it is freed only once, after the
    // loop.
    while (::getline(&line, &capacity, file) >= 0) {
        if (::strncasecmp(line, KEY, KEY_LENGTH) == 0) {
            traced = std::strtol(line + KEY_LENGTH, nullptr, 10) != 0;
            break;
        }
    }
    std::free(line);
    std::fclose(file);
    return traced;
}

bool debuggerAttached = tracerPidIsSet("/proc/self/status");

}  // namespace base::core
