/*
 * Compares the resolved path with the target of each link in /proc/self/fd and returns the first
 * matching descriptor, or -1 when none matches or the directory cannot be opened.
 */
#include "FileDescriptors.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace base::core::testing {

int findOpenDescriptor(std::string const& path) {
    char resolvedTarget[PATH_MAX];
    std::string const wanted = ::realpath(path.c_str(), resolvedTarget) ? resolvedTarget : path;
    DIR* const dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (dirent* entry = ::readdir(dir)) {
        std::string const link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        // readlink does not end the text with a null, so its returned length is used.
        ssize_t const n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == wanted) {
            found = std::atoi(entry->d_name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace base::core::testing
