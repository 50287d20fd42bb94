#pragma once

#include "base/core/String.h"
#include "base/core/StringBuilder.h"

namespace file_notification {

// A place in a watched hierarchy that changes are reported through: the tree's nodes pass a
// change on towards the root, whose owner hands it to its listener.
class Watcher {
public:
    virtual ~Watcher() = default;

    // relativePath: the entry's path below the watched root, names joined with "/".
    virtual void notifyCreated(base::core::String const& relativePath) = 0;
    virtual void notifyDeleted(base::core::String const& relativePath) = 0;
    virtual void notifyModified(base::core::String const& relativePath) = 0;
    // Appends the watched folder's absolute path.
    virtual void appendPath(base::core::StringBuilder& builder) const = 0;

protected:
    Watcher() = default;
    Watcher(Watcher const&) = delete;
    Watcher& operator=(Watcher const&) = delete;
};

}  // namespace file_notification
