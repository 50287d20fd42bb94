#include "file_notification/WatchIndex.h"

#include "file_notification/DirectoryWatcher.h"

#include <sys/inotify.h>

#include <algorithm>

namespace file_notification {

using base::core::ScopedMutexLock;
using base::core::SmartPtr;

int WatchIndex::add(int inotifyFd, DirectoryWatcher* node, std::string const& path, uint32_t mask) {
    ScopedMutexLock lock(mMutex);
    int const wd = inotify_add_watch(inotifyFd, path.c_str(), mask | IN_MASK_ADD | IN_ONLYDIR);
    if (wd >= 0)
        mNodesByWd[wd].push_back(node);
    return wd;
}

void WatchIndex::remove(int inotifyFd, DirectoryWatcher* node, int wd) {
    ScopedMutexLock lock(mMutex);
    auto const found = mNodesByWd.find(wd);
    if (found == mNodesByWd.end())
        return;
    std::vector<DirectoryWatcher*>& nodes = found->second;
    auto const position = std::find(nodes.begin(), nodes.end(), node);
    if (position != nodes.end())
        nodes.erase(position);
    if (nodes.empty()) {
        mNodesByWd.erase(found);
        // Fails harmlessly when the kernel already dropped the watch with its folder.
        inotify_rm_watch(inotifyFd, wd);
    }
}

void WatchIndex::collect(int wd, std::vector<SmartPtr<DirectoryWatcher>>& nodes) const {
    ScopedMutexLock lock(mMutex);
    auto const found = mNodesByWd.find(wd);
    if (found == mNodesByWd.end())
        return;
    for (DirectoryWatcher* node : found->second)
        nodes.emplace_back(node);
}

size_t WatchIndex::getWatchCount() const {
    ScopedMutexLock lock(mMutex);
    return mNodesByWd.size();
}

}  // namespace file_notification
