#pragma once

#include "file_notification/FileSystemWatcher.h"
#include "file_notification/NotificationSystem.h"

#include "base/core/Mutex.h"

#include <cstddef>
#include <string>
#include <vector>

namespace file_notification::testing {

// A registered watcher tree that keeps every change it is told of as "created a/b", "deleted a",
// "modified f"; it leaves the registry before its tree goes.
class RecordingWatcher : public FileSystemWatcher {
public:
    RecordingWatcher(NotificationSystem& system, std::string const& root, uint32_t mask, bool recursive);
    ~RecordingWatcher() override;

    void notifyCreated(base::core::String const& relativePath) override;
    void notifyDeleted(base::core::String const& relativePath) override;
    void notifyModified(base::core::String const& relativePath) override;

    std::vector<std::string> changes() const;
    size_t countOf(std::string const& change) const;
    bool has(std::string const& change) const { return countOf(change) > 0; }
    // The nodes of the tree, the root's included.
    size_t nodeCount() const;
    // The paths below the root of the nodes under it, sorted.
    std::vector<std::string> nodePaths() const;

private:
    void record(char const* kind, base::core::String const& relativePath);

    mutable base::core::Mutex mMutex;
    std::vector<std::string> mChanges;
};

}  // namespace file_notification::testing
