#pragma once

#include "base/core/SmartPtr.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace file_notification {

class DirectoryWatcher;

// A folder as the file system knows it, whatever path leads there.
struct FolderIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(FolderIdentity const& other) const { return device == other.device && inode == other.inode; }
};

// The folders whose walk is in progress, outermost first. A symbolic link that leads to one of
// them, or to a folder above one, is not followed: the tree would grow without end.
class WalkStack {
public:
    // folderFd: the open folder, valid until pop; its identity is asked for only when a link
    // needs it, which spares a system call per folder.
    void push(std::string const& path, int folderFd);
    void pop();
    bool isEmpty() const { return mFrames.empty(); }
    // Whether target is a folder being walked or above one; with nothing being walked, whether
    // it is linkFolder (the folder that holds the link) or above it.
    bool leadsBack(FolderIdentity target, std::string const& linkFolder);

private:
    struct Frame {
        std::string path;
        int folderFd;
        std::vector<FolderIdentity> folderAndAbove;  // found when the first link asks
        bool known;
    };
    std::vector<Frame> mFrames;
};

// A node just added to a tree and the folder it watches, which is to be walked next.
struct AddedFolder {
    base::core::SmartPtr<DirectoryWatcher> node;
    std::string path;
};

// What a walk does with the nodes already there. adding: new folders get nodes, and the walk goes
// into the new ones only. revisiting: it also goes into the nodes already there, for the folders
// that no event told of (made while their folder was away from its place); nodes it finds no
// folder of are left to their events, which are still queued. checking: after events were lost,
// it also drops the nodes of folders that are gone or were replaced.
enum class WalkMode { adding, revisiting, checking };

// Adds a watching node below node for every sub-folder of the folder at path (node's folder), and
// for every symbolic link that leads to a folder, and walks each new node.
void walkDirectory(DirectoryWatcher& node, std::string const& path, WalkStack& walkStack,
                   WalkMode mode = WalkMode::adding);
// Looks at one entry of node's folder (path: its path; type: a DT_ value, DT_UNKNOWN when not
// known) and adds a child node when it is a folder or leads to one; the caller walks the child.
AddedFolder addEntry(DirectoryWatcher& node, std::string const& path, std::string const& name, unsigned char type,
                     WalkStack& walkStack, WalkMode mode = WalkMode::adding);
// The end of the chain of symbolic links that starts at path; a relative link text counts from
// the folder that holds the link. False for a chain that comes back to one of its links or is
// longer than the kernel would follow.
bool resolveLinks(std::string const& path, std::string& target);

}  // namespace file_notification
