// A program for the cases that need a process of their own (its own user namespace, another user,
// or a look at the log lines on standard output):
//   walk ROOT      watches ROOT and everything below it, then prints "nodes N watches M"
//   overflow       delivers the kernel's queue-overflow notice once

#include "KernelWatches.h"
#include "RecordingWatcher.h"

#include "file_notification/InotifyRecords.h"
#include "file_notification/NotificationSystem.h"

#include <sys/inotify.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using file_notification::NotificationSystem;
using file_notification::testing::RecordingWatcher;

int main(int argc, char** argv) {
    std::string const mode = argc > 1 ? argv[1] : "";
    NotificationSystem system;
    system.open();
    if (mode == "walk" && argc == 3) {
        RecordingWatcher watcher(system, argv[2], IN_CREATE | IN_DELETE, true);
        watcher.addSubHierarchyWatchers();
        std::printf("nodes %zu watches %zu\n", watcher.nodeCount(),
                    file_notification::testing::kernelWatchCount(system.getFd()));
        return 0;
    }
    if (mode == "overflow") {
        uint32_t const record[4] = {static_cast<uint32_t>(-1), IN_Q_OVERFLOW, 0, 0};
        unsigned char bytes[sizeof record];
        std::memcpy(bytes, record, sizeof record);
        system.handleRecords(bytes, sizeof bytes);
        return 0;
    }
    std::fprintf(stderr, "usage: %s walk ROOT | overflow\n", argv[0]);
    return 2;
}
