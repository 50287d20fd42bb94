/*
 * Maps each inotify watch descriptor to the DirectoryWatcher nodes that share it, so that several
 * trees, or several paths to one folder, can use a single kernel watch. add registers a node under
 * the descriptor the kernel hands back. remove drops a node and removes the kernel watch only when
 * no node is left for it. collect and findFolderNode look nodes up by descriptor. isWatchOf asks
 * the kernel whether an open folder carries a given descriptor. Every method except isWatchOf's
 * path building holds mMutex over both the map and its inotify calls.
 */
#include "file_notification/WatchIndex.h"

#include "file_notification/DirectoryWatcher.h"

#include <sys/inotify.h>

#include <algorithm>
#include <string>

namespace file_notification {

using base::core::ScopedMutexLock;
using base::core::SmartPtr;

int WatchIndex::add(int inotifyFd, DirectoryWatcher* node, std::string const& path, uint32_t mask) {
    ScopedMutexLock lock(mMutex);
    // IN_MASK_ADD extends the mask of a watch already on the folder instead of replacing it, so
    // earlier nodes keep their events. The kernel returns the same wd for the same folder, which
    // is how a second node lands in an existing entry.
    int const wd = inotify_add_watch(inotifyFd, path.c_str(), mask | IN_MASK_ADD | IN_ONLYDIR);
    if (wd >= 0) {
        // The first node of a wd goes into first, and later ones are appended to more in the order
        // they were added.
        auto const [entry, isNew] = mNodesByWd.try_emplace(wd, Nodes{node, {}});
        if (!isNew)
            entry->second.more.push_back(node);
    }
    // A negative result records nothing and is passed back to the caller.
    return wd;
}

void WatchIndex::remove(int inotifyFd, DirectoryWatcher* node, int wd) {
    ScopedMutexLock lock(mMutex);
    auto const found = mNodesByWd.find(wd);
    if (found == mNodesByWd.end())
        return;
    Nodes& nodes = found->second;
    if (nodes.first == node) {
        // The oldest of more is promoted so the rest keep their order; if more is empty, first
        // becomes null and the entry is erased below.
        nodes.first = nodes.more.empty() ? nullptr : nodes.more.front();
        if (!nodes.more.empty())
            nodes.more.erase(nodes.more.begin());
    } else {
        // A node found in neither place leaves the entry as it was.
        auto const position = std::find(nodes.more.begin(), nodes.more.end(), node);
        if (position != nodes.more.end())
            nodes.more.erase(position);
    }
    if (!nodes.first) {
        mNodesByWd.erase(found);
        // Fails harmlessly when the kernel already dropped the watch with its folder.
        inotify_rm_watch(inotifyFd, wd);
    }
}

// Appends without clearing nodes: first, then more in order. An unknown wd appends nothing.
void WatchIndex::collect(int wd, std::vector<SmartPtr<DirectoryWatcher>>& nodes) const {
    ScopedMutexLock lock(mMutex);
    auto const found = mNodesByWd.find(wd);
    if (found == mNodesByWd.end())
        return;
    nodes.emplace_back(found->second.first);
    for (DirectoryWatcher* node : found->second.more)
        nodes.emplace_back(node);
}

SmartPtr<DirectoryWatcher> WatchIndex::findFolderNode(int wd, DirectoryWatcher const& node) const {
    ScopedMutexLock lock(mMutex);
    auto const found = mNodesByWd.find(wd);
    if (found == mNodesByWd.end())
        return nullptr;
    auto const matches = [&](DirectoryWatcher const* other) {
        return other != &node && &other->getOwner() == &node.getOwner() && !other->isViaLink() && !other->isDetached();
    };
    if (matches(found->second.first))
        return SmartPtr<DirectoryWatcher>(found->second.first);
    for (DirectoryWatcher* other : found->second.more) {
        if (matches(other))
            return SmartPtr<DirectoryWatcher>(other);
    }
    return nullptr;
}

// inotify returns the existing wd when the folder behind folderFd is already watched, so equality
// means that folder is the one wd names. A failed add answers true.
bool WatchIndex::isWatchOf(int inotifyFd, int wd, int folderFd, uint32_t mask) {
    // The open folder by the link procfs keeps for it, which no rename can make lead elsewhere.
    std::string const folder = "/proc/self/fd/" + std::to_string(folderFd);
    ScopedMutexLock lock(mMutex);
    int const found = inotify_add_watch(inotifyFd, folder.c_str(), mask | IN_MASK_ADD | IN_ONLYDIR);
    if (found < 0)
        return true;
    // A watch that the probe itself created and no node owns is removed again.
    if (found != wd && mNodesByWd.find(found) == mNodesByWd.end())
        inotify_rm_watch(inotifyFd, found);
    return found == wd;
}

size_t WatchIndex::getWatchCount() const {
    ScopedMutexLock lock(mMutex);
    // Counts distinct descriptors, not nodes.
    return mNodesByWd.size();
}

}  // namespace file_notification
