/*
 * Keeps one watched folder tree rooted at a path: the constructor works out the kernel watch mask
 * and makes the root node, addSubHierarchyWatchers walks the whole tree to watch every folder
 * below, and checkSubHierarchyWatchers walks it again in checking mode to bring the nodes back in
 * line with the disk. Folder moves still being paired up live in mMoves, which shares the tree
 * lock, and the destructor ends them before the tree.
 */
#include "file_notification/FileSystemWatcher.h"

#include "file_notification/DirectoryWalk.h"

#include <sys/inotify.h>

namespace file_notification {

using base::core::String;
using base::core::StringBuilder;

namespace {

// The events that change which folders a tree holds.
constexpr uint32_t TREE_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// A recursive tree always needs create, delete and move events to follow its folders; for example
// IN_MODIFY alone on a recursive tree becomes IN_MODIFY plus the four tree events.
uint32_t watchMaskOf(uint32_t mask, bool recursive) {
    // A tree that asks for nothing gets no watch at all.
    if (!recursive || (mask & IN_ALL_EVENTS) == 0)
        return mask;
    return mask | TREE_EVENTS;
}

}  // namespace

// Each flag bit maps to kernel event bits; for example flags 5 gives IN_CREATE | IN_MODIFY, and
// unknown bits are ignored.
uint32_t eventMaskOfFlags(int flags) {
    uint32_t const bits = static_cast<uint32_t>(flags);
    uint32_t mask = 0;
    if (bits & 1)
        mask |= IN_CREATE;
    if (bits & 2)
        mask |= IN_DELETE;
    if (bits & 4)
        mask |= IN_MODIFY;
    if (bits & 8)
        mask |= IN_MOVED_FROM | IN_MOVED_TO;
    if (bits & 16)
        mask |= IN_CLOSE_WRITE;
    return mask;
}

FileSystemWatcher::FileSystemWatcher(NotificationSystem& system, String const& rootPath, uint32_t mask,
                                     bool recursive)
    : mSystem(system),
      mRootPath(rootPath),
      mNativeRootPath(rootPath.getStdString()),
      mMask(mask),
      mRecursive(recursive),
      mWatchMask(watchMaskOf(mask, recursive)),
      mMoves(mTreeLock),
      mStopAdding(false),
      mWatchLimitReported(false) {
    // mRoot stays null when the root cannot be watched, so the walks and the destructor check it
    // first.
    mRoot = DirectoryWatcher::create(*this, nullptr, std::string(), mNativeRootPath, false);
}

FileSystemWatcher::~FileSystemWatcher() {
    // Departed nodes have no parent and so cannot be reached from the root: they are detached
    // here, before the root.
    mMoves.dropAll();
    if (mRoot)
        mRoot->detach();
}

void FileSystemWatcher::addSubHierarchyWatchers() {
    if (!mRoot)
        return;
    WalkStack walkStack;
    walkDirectory(*mRoot, mNativeRootPath, walkStack);
}

void FileSystemWatcher::checkSubHierarchyWatchers() {
    // A tree that is not recursive holds no children to bring in line.
    if (!mRoot || !mRecursive)
        return;
    WalkStack walkStack;
    walkDirectory(*mRoot, mNativeRootPath, walkStack, WalkMode::checking);
}

void FileSystemWatcher::appendPath(StringBuilder& builder) const { builder.append(mRootPath); }

}  // namespace file_notification
