#pragma once

#include "KernelWatches.h"
#include "RecordingWatcher.h"
#include "TempDirectory.h"

#include "file_notification/NotificationSystem.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <chrono>
#include <functional>
#include <string>

namespace file_notification::testing {

constexpr uint32_t EVERY_CHANGE = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;

// A private inotify instance over a fresh temporary folder; the test thread reads and delivers
// the events itself.
class NotificationTest : public ::testing::Test {
public:
    NotificationTest() { system.open(); }

    std::string path(std::string const& relative) const { return temp.file(relative); }
    void makeFolders(std::initializer_list<char const*> relatives) const;
    void makeFile(std::string const& relative) const;
    void makeLink(std::string const& target, std::string const& relative) const;

    // Delivers events until the condition holds or ten seconds have passed.
    bool deliverUntil(std::function<bool()> const& condition);
    // Delivers until the watcher has been told of the change.
    bool deliverUntilSeen(RecordingWatcher const& watcher, std::string const& change) {
        return deliverUntil([&] { return watcher.has(change); });
    }
    // Creates a marker file in the watcher's root folder and delivers until the watcher reports
    // it: every event queued before it has then been delivered.
    bool deliverPending(RecordingWatcher const& watcher);
    size_t kernelWatches() const { return kernelWatchCount(system.getFd()); }

    base::core::testing::TempDirectory temp;
    NotificationSystem system;

private:
    int mMarkers = 0;
};

}  // namespace file_notification::testing
