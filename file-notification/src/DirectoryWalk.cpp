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
#include <cstring>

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

void walkDirectory(DirectoryWatcher& node, std::string const& path, WalkStack& walkStack) {
    FileSystemWatcher& owner = node.getOwner();
    DIR* folder = opendir(path.c_str());  // glibc opens it with O_CLOEXEC
    if (!folder) {
        base::core::log(String(), LogSeverity::error,
                        StringBuilder() + "Could not read directory contents: " + textOfNativeName(path));
        return;
    }
    walkStack.push(path, dirfd(folder));
    std::string childPath = path;
    childPath += '/';
    size_t const prefixLength = childPath.size();
    for (;;) {
        dirent const* entry = readdir(folder);
        if (!entry || owner.isStopAdding())
            break;
        char const* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Only folders and links can lead to a node: the type readdir gives spares most lstat calls.
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        childPath.resize(prefixLength);
        childPath += name;
        try {
            addEntry(node, childPath, name, entry->d_type, walkStack);
        } catch (base::core::Exception const&) {
            // This entry is skipped; the rest of the folder is still watched.
        }
    }
    closedir(folder);
    walkStack.pop();
}

void addEntry(DirectoryWatcher& node, std::string const& path, std::string const& name, unsigned char type,
              WalkStack& walkStack) {
    if (type == DT_UNKNOWN) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            String const reason = base::core::getSystemError();
            base::core::log(String(), LogSeverity::error,
                            StringBuilder() + "Error reading file information using stat for file: \"" +
                                textOfNativeName(path) + "\": " + reason);
            return;
        }
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
        node.addChild(path, name, walkStack);
        return;
    }
    if (type != DT_LNK)
        return;
    std::string target;
    if (!resolveLinks(path, target))
        return;
    struct stat info;
    if (stat(target.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    if (walkStack.leadsBack(identityOf(info), folderOf(path)))
        return;
    // The node watches and walks the target but carries the link's name, under which its changes
    // are reported.
    node.addChild(target, name, walkStack);
}

}  // namespace file_notification
