#include "file_notification/FileSystemWatcher.h"

#include "file_notification/DirectoryWalk.h"

#include <sys/inotify.h>

#include <algorithm>

namespace file_notification {

using base::core::ScopedMutexLock;
using base::core::SmartPtr;
using base::core::String;
using base::core::StringBuilder;

namespace {

// The events that change which folders a tree holds.
constexpr uint32_t TREE_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

uint32_t watchMaskOf(uint32_t mask, bool recursive) {
    // A tree that asks for nothing gets no watch at all.
    if (!recursive || (mask & IN_ALL_EVENTS) == 0)
        return mask;
    return mask | TREE_EVENTS;
}

}  // namespace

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
      mStopAdding(false),
      mWatchLimitReported(false) {
    mRoot = DirectoryWatcher::create(*this, nullptr, std::string(), mNativeRootPath, false);
}

FileSystemWatcher::~FileSystemWatcher() {
    {
        ScopedMutexLock lock(mTreeLock);
        mClaims.clear();  // nothing is placed any more, only dropped
    }
    dropMovedOut();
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
    if (!mRoot || !mRecursive)
        return;
    WalkStack walkStack;
    walkDirectory(*mRoot, mNativeRootPath, walkStack, WalkMode::checking);
}

void FileSystemWatcher::putMovedOut(uint32_t cookie, SmartPtr<DirectoryWatcher> const& node) {
    ScopedMutexLock lock(mTreeLock);
    mMovedOut.push_back(MovedOut{cookie, node});
}

SmartPtr<DirectoryWatcher> FileSystemWatcher::takeMovedOut(uint32_t cookie) {
    ScopedMutexLock lock(mTreeLock);
    for (auto moved = mMovedOut.begin(); moved != mMovedOut.end(); ++moved) {
        if (moved->cookie == cookie) {
            SmartPtr<DirectoryWatcher> const node = moved->node;
            mMovedOut.erase(moved);
            return node;
        }
    }
    return nullptr;
}

void FileSystemWatcher::takeMovedOut(DirectoryWatcher* node) {
    ScopedMutexLock lock(mTreeLock);
    mMovedOut.erase(std::remove_if(mMovedOut.begin(), mMovedOut.end(),
                                   [&](MovedOut const& moved) { return moved.node.get() == node; }),
                    mMovedOut.end());
}

void FileSystemWatcher::claimFolder(int wd, SmartPtr<DirectoryWatcher> parent, std::string const& nativeName) {
    ScopedMutexLock lock(mTreeLock);
    mClaims.push_back(Claim{wd, std::move(parent), nativeName});
}

void FileSystemWatcher::settleMovedOut(InotifyEvent const& event) {
    std::vector<SmartPtr<DirectoryWatcher>> placed;
    {
        ScopedMutexLock lock(mTreeLock);
        placeClaimed(&event, placed);
    }
    for (SmartPtr<DirectoryWatcher> const& node : placed)
        node->walkMissedFolders();
}

void FileSystemWatcher::placeClaimed(InotifyEvent const* event, std::vector<SmartPtr<DirectoryWatcher>>& placed) {
    if (mMovedOut.empty() || mClaims.empty())
        return;
    // The arrival of a folder that the event is takes that folder to its place by the event.
    bool const arrival = event && (event->mask & IN_MOVED_TO) && (event->mask & IN_ISDIR);
    for (size_t m = 0; m < mMovedOut.size();) {
        SmartPtr<DirectoryWatcher> const node = mMovedOut[m].node;
        auto const claim = std::find_if(mClaims.begin(), mClaims.end(),
                                        [&](Claim const& c) { return c.wd == node->getWd(); });
        if ((arrival && mMovedOut[m].cookie == event->cookie) || claim == mClaims.end()) {
            ++m;
            continue;
        }
        Claim const found = *claim;
        mClaims.erase(claim);
        mMovedOut.erase(mMovedOut.begin() + static_cast<std::ptrdiff_t>(m));
        if (found.parent->takeBack(node, found.nativeName))
            placed.push_back(node);
        else
            node->detach();
    }
}

void FileSystemWatcher::dropMovedOut() {
    std::vector<MovedOut> gone;
    std::vector<SmartPtr<DirectoryWatcher>> placed;
    {
        ScopedMutexLock lock(mTreeLock);
        // What a walk found is where a folder went when its move out came last.
        placeClaimed(nullptr, placed);
        mClaims.clear();
        gone.swap(mMovedOut);
    }
    for (SmartPtr<DirectoryWatcher> const& node : placed)
        node->walkMissedFolders();
    for (MovedOut const& moved : gone)
        moved.node->detach();
}

bool FileSystemWatcher::hasMovedOut() const {
    ScopedMutexLock lock(mTreeLock);
    return !mMovedOut.empty();
}

void FileSystemWatcher::appendPath(StringBuilder& builder) const { builder.append(mRootPath); }

}  // namespace file_notification
