/*
 * Implements a FileSystemWatcher that records each created, deleted or modified report as a string
 * under a mutex, so tests can read the reports while a reader thread delivers events. The watcher
 * adds itself to the system in its constructor and removes itself in its destructor. nodePaths
 * walks the node tree recursively and sorts the paths it finds.
 */
#include "RecordingWatcher.h"

#include <algorithm>
#include <functional>

namespace file_notification::testing {

using base::core::ScopedMutexLock;
using base::core::String;

RecordingWatcher::RecordingWatcher(NotificationSystem& system, std::string const& root, uint32_t mask, bool recursive)
    : FileSystemWatcher(system, String(root), mask, recursive) {
    system.addWatcher(this);
}

RecordingWatcher::~RecordingWatcher() { getSystem().removeWatcher(this); }

void RecordingWatcher::notifyCreated(String const& relativePath) { record("created ", relativePath); }

void RecordingWatcher::notifyDeleted(String const& relativePath) { record("deleted ", relativePath); }

void RecordingWatcher::notifyModified(String const& relativePath) { record("modified ", relativePath); }

void RecordingWatcher::record(char const* kind, String const& relativePath) {
    // The string is built before the lock is taken, so the lock covers only the push.
    std::string change = kind + relativePath.getStdString();
    ScopedMutexLock lock(mMutex);
    mChanges.push_back(std::move(change));
}

std::vector<std::string> RecordingWatcher::changes() const {
    ScopedMutexLock lock(mMutex);
    return mChanges;
}

size_t RecordingWatcher::countOf(std::string const& change) const {
    ScopedMutexLock lock(mMutex);
    return static_cast<size_t>(std::count(mChanges.begin(), mChanges.end(), change));
}

// A tree without a root has 0 nodes. Otherwise the count is the root plus every path below it:
// root with a and a/b gives 3.
size_t RecordingWatcher::nodeCount() const { return getRoot() ? nodePaths().size() + 1 : 0; }

std::vector<std::string> RecordingWatcher::nodePaths() const {
    std::vector<std::string> paths;
    std::function<void(DirectoryWatcher&, std::string const&)> collect = [&](DirectoryWatcher& node,
                                                                             std::string const& prefix) {
        for (auto const& child : node.getChildren()) {
            std::string const path = prefix + child->getName().getStdString();
            paths.push_back(path);
            collect(*child, path + "/");
        }
    };
    if (getRoot())
        collect(*getRoot(), "");
    // The walk visits children in the tree's own order; sorting lets tests compare against a fixed
    // list.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace file_notification::testing
