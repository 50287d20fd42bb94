#include "file_notification/DirectoryWalk.h"

#include "base/core/Exception.h"
#include "base/core/Log.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"
#include "file_notification/DirectoryWatcher.h"
#include "file_notification/FileNames.h"
#include "file_notification/FileSystemWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace file_notification {

using base::core::LogSeverity;
using base::core::String;
using base::core::StringBuilder;

namespace {

// As many links as the kernel follows in one path.
constexpr int MAX_LINKS_IN_CHAIN = 40;
// A bound on the folders above one, against a file system whose ".." never ends.
constexpr int MAX_FOLDERS_ABOVE = 4096;

FolderIdentity identityOf(struct stat const& info) { return FolderIdentity{info.st_dev, info.st_ino}; }

// The folder open as fd and every folder above it, as the file system leads there (links in the
// path followed, not the path's text): "a/link/.." is not "a". Takes fd over and closes it.
void appendFolderAndAbove(int fd, std::vector<FolderIdentity>& identities) {
    for (int level = 0; fd >= 0 && level < MAX_FOLDERS_ABOVE; ++level) {
        struct stat info;
        if (fstat(fd, &info) != 0)
            break;
        FolderIdentity const identity = identityOf(info);
        if (!identities.empty() && identities.back() == identity)
            break;  // the top, whose ".." is itself
        identities.push_back(identity);
        int const up = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = up;
    }
    if (fd >= 0)
        close(fd);
}

std::string folderOf(std::string const& path) {
    size_t const slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool contains(std::vector<FolderIdentity> const& identities, FolderIdentity identity) {
    return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

}  // namespace

void WalkStack::push(std::string const& path, int folderFd) { mFrames.push_back(Frame{path, folderFd, {}, false}); }

void WalkStack::pop() { mFrames.pop_back(); }

bool WalkStack::leadsBack(FolderIdentity target, std::string const& linkFolder) {
    if (mFrames.empty()) {
        std::vector<FolderIdentity> folderAndAbove;
        appendFolderAndAbove(open(linkFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), folderAndAbove);
        return contains(folderAndAbove, target);
    }
    for (Frame& frame : mFrames) {
        if (!frame.known) {
            appendFolderAndAbove(fcntl(frame.folderFd, F_DUPFD_CLOEXEC, 0), frame.folderAndAbove);
            frame.known = true;
        }
        if (contains(frame.folderAndAbove, target))
            return true;
    }
    return false;
}

bool resolveLinks(std::string const& path, std::string& target) {
    std::vector<FolderIdentity> linksSeen;
    std::string current = path;
    for (int step = 0; step <= MAX_LINKS_IN_CHAIN; ++step) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = current;
            return true;
        }
        if (contains(linksSeen, identityOf(info)))
            return false;
        linksSeen.push_back(identityOf(info));
        char text[4096];
        ssize_t const length = readlink(current.c_str(), text, sizeof text);
        if (length <= 0) {
            target = current;
            return true;
        }
        std::string const linkText(text, static_cast<size_t>(length));
        current = linkText[0] == '/' ? linkText : folderOf(current) + "/" + linkText;
    }
    return false;
}

namespace {

// A folder whose entries are being read, and the node that watches it.
struct OpenFolder {
    struct CloseFolder {
        void operator()(DIR* folder) const { closedir(folder); }
    };

    base::core::SmartPtr<DirectoryWatcher> node;
    std::unique_ptr<DIR, CloseFolder> folder;
    std::string childPath;  // the folder's path and "/", then the entry being handled
    size_t prefixLength;
    WalkMode mode;
    std::vector<DirectoryWatcher*> found;  // when checking: the children whose folders are there
};

// Opens the folder at path for reading and puts it on top of both stacks. A node that may hold
// folders no event told of is revisited whatever the walk.
void enterFolder(base::core::SmartPtr<DirectoryWatcher> node, std::string const& path, WalkMode mode,
                 WalkStack& walkStack, std::vector<OpenFolder>& openFolders) {
    if (mode == WalkMode::adding && node->isUnchecked())
        mode = WalkMode::revisiting;
    std::unique_ptr<DIR, OpenFolder::CloseFolder> folder(opendir(path.c_str()));  // glibc opens it with O_CLOEXEC
    if (!folder) {
        int const error = errno;
        // The folder, or one above it, moved on by events still queued: once they are delivered,
        // it is revisited where it went.
        if (error == ENOENT)
            node->markUnchecked();
        if (mode != WalkMode::revisiting || error != ENOENT)
            base::core::log(String(), LogSeverity::error,
                            StringBuilder() + "Could not read directory contents: " + textOfNativeName(path));
        return;
    }
    int const fd = dirfd(folder.get());
    if (mode != WalkMode::adding) {
        // A node already there is gone into only where its path still leads to its folder:
        // another folder may have taken the path meanwhile.
        if (!node->watchesOpenFolder(fd)) {
            node->markUnchecked();
            return;
        }
        // What this walk cannot follow marks it again.
        node->clearUnchecked();
    }
    openFolders.push_back(OpenFolder{std::move(node), std::move(folder), path + "/", path.size() + 1, mode, {}});
    walkStack.push(path, fd);
}

}  // namespace

void walkDirectory(DirectoryWatcher& node, std::string const& path, WalkStack& walkStack, WalkMode mode) {
    FileSystemWatcher& owner = node.getOwner();
    // Depth first: a sub-folder is walked as soon as it is found, before the next entry of its
    // parent is read. The open folders are kept here rather than on the call stack, which the
    // deepest trees a path can reach would overflow on a Java thread's stack.
    std::vector<OpenFolder> openFolders;
    enterFolder(base::core::SmartPtr<DirectoryWatcher>(&node), path, mode, walkStack, openFolders);
    while (!openFolders.empty()) {
        OpenFolder& current = openFolders.back();
        dirent const* entry = readdir(current.folder.get());
        if (!entry || owner.isStopAdding()) {
            // Only a folder read to its end tells which children are gone.
            if (!entry && current.mode == WalkMode::checking)
                current.node->dropChildrenExcept(current.found);
            openFolders.pop_back();
            walkStack.pop();
            continue;
        }
        char const* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Only folders and links can lead to a node: the type readdir gives spares most lstat calls.
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        current.childPath.resize(current.prefixLength);
        current.childPath += name;
        AddedFolder added;
        try {
            added = addEntry(*current.node, current.childPath, name, entry->d_type, walkStack, current.mode);
        } catch (base::core::Exception const&) {
            // This entry is skipped; the rest of the folder is still watched.
        }
        if (added.node) {
            current.found.push_back(added.node.get());
            WalkMode const childMode = current.mode;  // current goes with the push
            enterFolder(std::move(added.node), added.path, childMode, walkStack, openFolders);
        }
    }
}

AddedFolder addEntry(DirectoryWatcher& node, std::string const& path, std::string const& name, unsigned char type,
                     WalkStack& walkStack, WalkMode mode) {
    if (type == DT_UNKNOWN) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            String const reason = base::core::getSystemError();
            base::core::log(String(), LogSeverity::error,
                            StringBuilder() + "Error reading file information using stat for file: \"" +
                                textOfNativeName(path) + "\": " + reason);
            return AddedFolder();
        }
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR)
        return AddedFolder{node.addChild(path, name, false, mode), path};
    if (type != DT_LNK)
        return AddedFolder();
    std::string target;
    if (!resolveLinks(path, target))
        return AddedFolder();
    struct stat info;
    if (stat(target.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return AddedFolder();
    if (walkStack.leadsBack(identityOf(info), folderOf(path)))
        return AddedFolder();
    // The node watches and walks the target but carries the link's name, under which its changes
    // are reported.
    return AddedFolder{node.addChild(target, name, true, mode), target};
}

}  // namespace file_notification
