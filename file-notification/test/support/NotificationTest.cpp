/*
 * Implements the fixture's file helpers, which throw std::runtime_error when a system call fails,
 * and its event pumps. deliverUntil calls readAvailableEvents repeatedly until a condition holds
 * or ten seconds pass; deliverPending uses a new marker file as a barrier for the events queued
 * before it.
 */
#include "NotificationTest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace file_notification::testing {

void NotificationTest::makeFolders(std::initializer_list<char const*> relatives) const {
    for (char const* relative : relatives) {
        if (mkdir(path(relative).c_str(), 0755) != 0)
            throw std::runtime_error(std::string("mkdir ") + relative);
    }
}

void NotificationTest::makeFile(std::string const& relative) const {
    int const fd = open(path(relative).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("create " + relative);
    close(fd);
}

void NotificationTest::makeLink(std::string const& target, std::string const& relative) const {
    if (symlink(target.c_str(), path(relative).c_str()) != 0)
        throw std::runtime_error("symlink " + relative);
}

bool NotificationTest::deliverUntil(std::function<bool()> const& condition) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is checked before each read, so one that already holds returns true without
    // reading anything.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        system.readAvailableEvents(20);
    }
    return true;
}

bool NotificationTest::deliverPending(RecordingWatcher const& watcher) {
    // The counter makes each marker name new (marker1, marker2, and so on), so a report from an
    // earlier marker cannot end a later wait.
    std::string const name = "marker" + std::to_string(++mMarkers);
    int const fd = open((watcher.getNativeRootPath() + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("create " + name);
    close(fd);
    return deliverUntilSeen(watcher, "created " + name);
}

}  // namespace file_notification::testing
