#pragma once

#include "base/core/Mutex.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "file_notification/DirectoryWatcher.h"
#include "file_notification/FolderMoves.h"
#include "file_notification/Watcher.h"

#include <atomic>
#include <cstdint>
#include <string>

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

    // The folders of the tree on their way from one place to another.
    FolderMoves& getMoves() { return mMoves; }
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
    FolderMoves mMoves;
    std::atomic<bool> mStopAdding;
    std::atomic<bool> mWatchLimitReported;
    base::core::SmartPtr<DirectoryWatcher> mRoot;
};

}  // namespace file_notification
