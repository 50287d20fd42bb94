#pragma once

#include <cstddef>

namespace file_notification::testing {

// The watches the kernel holds for the inotify descriptor: its "inotify wd:" lines in
// /proc/self/fdinfo.
size_t kernelWatchCount(int inotifyFd);

}  // namespace file_notification::testing
