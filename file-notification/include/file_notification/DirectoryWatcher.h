#pragma once

#include "base/core/Mutex.h"
#include "base/core/Object.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "file_notification/InotifyEvent.h"
#include "file_notification/Watcher.h"

#include <atomic>
#include <string>
#include <vector>

namespace file_notification {

class FileSystemWatcher;

// One watched folder of a hierarchy: one kernel watch, the folder's name in its parent (for a
// folder reached through a symbolic link, the link's name) and the nodes of its watched
// sub-folders. Nodes are counted: a walk or an event being delivered keeps the node it works on
// alive after another thread took it out of the tree; a detached node gets no children and
// reports nothing.
class DirectoryWatcher : public base::core::Object, public Watcher {
public:
    // Watches the folder at nativePath; null (without a message) when it cannot be watched. The
    // node is not in its parent's list yet: addChild puts it there.
    static base::core::SmartPtr<DirectoryWatcher> create(FileSystemWatcher& owner, DirectoryWatcher* parent,
                                                         std::string const& nativeName,
                                                         std::string const& nativePath);
    ~DirectoryWatcher() override;

    int getWd() const { return mWd; }
    base::core::String const& getName() const { return mName; }
    std::string const& getNativeName() const { return mNativeName; }
    FileSystemWatcher& getOwner() const { return *mOwner; }
    bool isDetached() const { return mDetached.load(std::memory_order_acquire); }
    std::vector<base::core::SmartPtr<DirectoryWatcher>> getChildren() const;

    // The change of an entry of this folder, as a path below the root, to the owner.
    void notifyCreated(base::core::String const& relativePath) override;
    void notifyDeleted(base::core::String const& relativePath) override;
    void notifyModified(base::core::String const& relativePath) override;
    void appendPath(base::core::StringBuilder& builder) const override;
    // The same path in the system's bytes, for system calls.
    void appendNativePath(std::string& path) const;

    // Watches the folder at nativePath as the child nativeName, unless a child of that name exists
    // or this node left the tree; the new child, which the caller walks, or null.
    base::core::SmartPtr<DirectoryWatcher> addChild(std::string const& nativePath, std::string const& nativeName);

    // The handlers of an event on this node's watch; name is the event's name as text.
    void onCreated(InotifyEvent const& event, base::core::String const& name);
    void onDeleted(InotifyEvent const& event, base::core::String const& name);
    void onModified(InotifyEvent const& event, base::core::String const& name);

    // Takes this node and everything below it out of the tree, with their kernel watches.
    void detach();

private:
    DirectoryWatcher(FileSystemWatcher& owner, DirectoryWatcher* parent, std::string const& nativeName);
    void appendRelativePrefix(base::core::StringBuilder& builder) const;
    base::core::String relativePathOf(base::core::String const& entry) const;

    int mWd;
    base::core::String mName;
    std::string mNativeName;
    DirectoryWatcher* const mParent;  // null for the root node; outlives every attached child
    FileSystemWatcher* const mOwner;
    mutable base::core::RecursiveMutex mLock;  // guards mChildren and the change to detached
    std::vector<base::core::SmartPtr<DirectoryWatcher>> mChildren;
    std::atomic<bool> mDetached;
};

}  // namespace file_notification
