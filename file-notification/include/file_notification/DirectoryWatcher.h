#pragma once

#include "base/core/Object.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "file_notification/DirectoryWalk.h"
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
// reports nothing. A tree has one node per folder it reaches without a link: a folder found at a
// new place (moved, and the walk got there before the move's events) takes its node along.
// The tree's lock guards every node's parent, name and children.
class DirectoryWatcher : public base::core::Object, public Watcher {
public:
    // Watches the folder at nativePath; null (without a message) when it cannot be watched. The
    // node is not in its parent's list yet: addChild puts it there.
    static base::core::SmartPtr<DirectoryWatcher> create(FileSystemWatcher& owner, DirectoryWatcher* parent,
                                                         std::string const& nativeName,
                                                         std::string const& nativePath, bool viaLink);
    ~DirectoryWatcher() override;

    int getWd() const { return mWd; }
    base::core::String getName() const;
    FileSystemWatcher& getOwner() const { return *mOwner; }
    bool isDetached() const { return mDetached.load(std::memory_order_acquire); }
    bool isViaLink() const { return mViaLink; }
    std::vector<base::core::SmartPtr<DirectoryWatcher>> getChildren() const;

    // The change of an entry of this folder, as a path below the root, to the owner.
    void notifyCreated(base::core::String const& relativePath) override;
    void notifyDeleted(base::core::String const& relativePath) override;
    void notifyModified(base::core::String const& relativePath) override;
    void appendPath(base::core::StringBuilder& builder) const override;
    // The same path in the system's bytes, for system calls; false for a node moved out of the
    // tree, which has no path there.
    bool appendNativePath(std::string& path) const;

    // Watches the folder at nativePath as the child nativeName (viaLink: reached through a
    // symbolic link of that name) unless this node left the tree; the child, which the caller
    // walks, or null. A child of that name already there is kept: an adding walk gets null, a
    // revisit the child; a check gets it if it still watches the folder at nativePath, and
    // replaces it if not.
    base::core::SmartPtr<DirectoryWatcher> addChild(std::string const& nativePath, std::string const& nativeName,
                                                    bool viaLink, WalkMode mode);
    // Drops the children that are not in kept (the walk found no folder of theirs).
    void dropChildrenExcept(std::vector<DirectoryWatcher*> const& kept);

    // The handlers of an event on this node's watch; name is the event's name as text, report
    // whether the tree asked to hear of this kind of event.
    void onCreated(InotifyEvent const& event, base::core::String const& name, bool report);
    void onDeleted(InotifyEvent const& event, base::core::String const& name, bool report);
    void onModified(InotifyEvent const& event, base::core::String const& name);

    // Takes this node and everything below it out of the tree, with their kernel watches.
    void detach();
    // Takes a node moved out of the tree back as the child nativeName; false when the name is
    // taken or this node left the tree.
    bool takeBack(base::core::SmartPtr<DirectoryWatcher> const& moved, std::string const& nativeName);

    // Whether the folder may hold sub-folders that no event told of: made while it was away from
    // its place in the tree (out of the tree, or on a move still queued), or while events were
    // lost. The next walk that reads the folder at its place checks it, and everything below it.
    bool isUnchecked() const { return mUnchecked.load(std::memory_order_acquire); }
    void markUnchecked() { mUnchecked.store(true, std::memory_order_release); }
    void clearUnchecked() { mUnchecked.store(false, std::memory_order_release); }
    // Checks the unchecked folders of this node and below it that can be read at their place.
    void checkUncheckedFolders();
    // Whether the folder open as folderFd is the one this node watches.
    bool watchesOpenFolder(int folderFd) const;

private:
    DirectoryWatcher(FileSystemWatcher& owner, DirectoryWatcher* parent, std::string const& nativeName,
                     bool viaLink);
    bool appendRelativePrefix(base::core::StringBuilder& builder) const;
    void notify(void (Watcher::*notification)(base::core::String const&), base::core::String const& entry);
    // Takes a node found elsewhere in the tree (or moved out of it) under this node as name; the
    // tree's lock is held.
    void adopt(base::core::SmartPtr<DirectoryWatcher> const& node, std::string const& nativeName);
    bool isOrIsAbove(DirectoryWatcher const& node) const;
    // Whether the node's parents lead to the root, with the tree's lock held.
    bool isInTree() const;
    void unregisterWatch();

    int mWd;
    base::core::String mName;
    std::string mNativeName;
    DirectoryWatcher* mParent;  // null for the root node and a node moved out; outlives its attached children
    FileSystemWatcher* const mOwner;
    bool const mViaLink;
    std::vector<base::core::SmartPtr<DirectoryWatcher>> mChildren;
    std::atomic<bool> mUnchecked;
    std::atomic<bool> mDetached;
};

}  // namespace file_notification
