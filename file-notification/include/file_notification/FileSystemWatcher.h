#pragma once

#include "base/core/Mutex.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "file_notification/DirectoryWatcher.h"
#include "file_notification/InotifyEvent.h"
#include "file_notification/Watcher.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace file_notification {

class NotificationSystem;

// The inotify mask of the event flags the Java side passes: 1 created, 2 deleted, 4 modified,
// 8 moved (both halves), 16 closed after writing; other bits are ignored.
uint32_t eventMaskOfFlags(int flags);

// One watched hierarchy: the root folder's node and the settings every node of the tree uses.
// Subclasses hand the changes on. The caller registers the watcher with its system after making it
// and removes it again before deleting it.
class FileSystemWatcher : public Watcher {
public:
    // Watches the root folder only; a root that cannot be watched leaves a tree without nodes.
    FileSystemWatcher(NotificationSystem& system, base::core::String const& rootPath, uint32_t mask, bool recursive);
    ~FileSystemWatcher() override;

    NotificationSystem& getSystem() const { return mSystem; }
    DirectoryWatcher* getRoot() const { return mRoot.get(); }
    base::core::String const& getRootPath() const { return mRootPath; }
    std::string const& getNativeRootPath() const { return mNativeRootPath; }
    // What the tree's owner asked to hear of.
    uint32_t getMask() const { return mMask; }
    // What the kernel watches of the tree ask for: a recursive tree also needs the creations,
    // deletions and moves that keep it as the folders are, whatever its owner hears of.
    uint32_t getWatchMask() const { return mWatchMask; }
    bool isRecursive() const { return mRecursive; }
    // Guards the parents, names and children of every node of the tree.
    base::core::RecursiveMutex& getTreeLock() const { return mTreeLock; }

    // Walks the root folder on the calling thread and watches every folder found.
    void addSubHierarchyWatchers();
    // Walks a recursive tree again after events were lost: every folder there is watched, nodes
    // of folders that are gone or were replaced go.
    void checkSubHierarchyWatchers();

    // A folder moved away from its place in the tree: its node keeps its watches until the folder
    // is found at its new place in the tree (which takes it back), or until it is dropped.
    // cookie: the move's, which its arrival carries too.
    void putMovedOut(uint32_t cookie, base::core::SmartPtr<DirectoryWatcher> const& node);
    base::core::SmartPtr<DirectoryWatcher> takeMovedOut(uint32_t cookie);
    void takeMovedOut(DirectoryWatcher* node);
    // A walk found the folder of wd, whose node is still at its old place, below parent as
    // nativeName: where the node goes once its move out is delivered.
    void claimFolder(int wd, base::core::SmartPtr<DirectoryWatcher> parent, std::string const& nativeName);
    // Before each event: a folder whose arrival is not that event and that a walk found elsewhere
    // goes there.
    void settleMovedOut(InotifyEvent const& event);
    // Once every queued event has been delivered, a folder not found again has left the tree.
    void dropMovedOut();
    // Whether a folder's move out waits for its arrival.
    bool hasMovedOut() const;
    // Ends the running walk after its current entry, and every later walk of this tree.
    void stopAddingSubHierarchyWatchers() { mStopAdding.store(true, std::memory_order_relaxed); }
    bool isStopAdding() const { return mStopAdding.load(std::memory_order_relaxed); }
    // True once: the first watch this tree could not get because the kernel's limit is reached.
    bool takeWatchLimitReport() { return !mWatchLimitReported.exchange(true); }

    void appendPath(base::core::StringBuilder& builder) const override;

private:
    NotificationSystem& mSystem;
    base::core::String const mRootPath;
    std::string const mNativeRootPath;
    uint32_t const mMask;
    bool const mRecursive;
    uint32_t const mWatchMask;
    mutable base::core::RecursiveMutex mTreeLock;
    struct MovedOut {
        uint32_t cookie;
        base::core::SmartPtr<DirectoryWatcher> node;
    };
    std::vector<MovedOut> mMovedOut;
    struct Claim {
        int wd;
        base::core::SmartPtr<DirectoryWatcher> parent;
        std::string nativeName;
    };
    std::vector<Claim> mClaims;
    std::atomic<bool> mStopAdding;
    std::atomic<bool> mWatchLimitReported;
    base::core::SmartPtr<DirectoryWatcher> mRoot;

    // Puts each moved-out node that a walk found elsewhere there (but for the arrival the event
    // is, when there is one), with the tree's lock held; the nodes placed are added to placed.
    void placeClaimed(InotifyEvent const* event, std::vector<base::core::SmartPtr<DirectoryWatcher>>& placed);
};

}  // namespace file_notification
