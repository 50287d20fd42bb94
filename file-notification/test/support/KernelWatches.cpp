/*
 * Counts the kernel's watches on an inotify descriptor from this process's fdinfo entry: one
 * "inotify wd:" line per watch.
 */
#include "KernelWatches.h"

#include <fstream>
#include <string>

namespace file_notification::testing {

size_t kernelWatchCount(int inotifyFd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(inotifyFd));
    size_t watches = 0;
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("inotify wd:", 0) == 0)
            ++watches;
    }
    return watches;
}

}  // namespace file_notification::testing
