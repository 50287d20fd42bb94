#pragma once

#include "base/core/Mutex.h"
#include "base/core/SmartPtr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace file_notification {

class DirectoryWatcher;

// The kernel watches of one inotify instance and the nodes on each. The kernel gives one watch
// descriptor per folder, so every node on the same folder (reached twice, or in overlapping trees)
// shares it: the mask is widened, never replaced, and the watch is removed with its last node.
// Events find their nodes here rather than by a walk down every tree.
class WatchIndex {
public:
    // Watches the folder at path for the node; its descriptor, or -1 with errno set.
    int add(int inotifyFd, DirectoryWatcher* node, std::string const& path, uint32_t mask);
    void remove(int inotifyFd, DirectoryWatcher* node, int wd);
    // Appends a counted reference to every node on the descriptor, in the order they came.
    void collect(int wd, std::vector<base::core::SmartPtr<DirectoryWatcher>>& nodes) const;
    // The node on the descriptor that watches its folder for node's tree without a link, other
    // than node; null when there is none.
    base::core::SmartPtr<DirectoryWatcher> findFolderNode(int wd, DirectoryWatcher const& node) const;
    size_t getWatchCount() const;
    // Whether the folder open as folderFd is the one the descriptor wd watches. The kernel tells
    // by the watch it gives for the folder, which it keeps only when a node has it already; the
    // mask is one that watch asks for anyway. True when the kernel does not tell.
    bool isWatchOf(int inotifyFd, int wd, int folderFd, uint32_t mask);

private:
    // Adding and removing a kernel watch happen under the lock with the index change, or a watch
    // being removed for its last node could take a node just added to the same folder with it.
    mutable base::core::Mutex mMutex;
    // Nearly every folder has one node: it is kept in place, further ones beside it, so that
    // watching a tree costs no allocation per folder beyond the map's own.
    struct Nodes {
        DirectoryWatcher* first;
        std::vector<DirectoryWatcher*> more;
    };
    std::unordered_map<int, Nodes> mNodesByWd;
};

}  // namespace file_notification
