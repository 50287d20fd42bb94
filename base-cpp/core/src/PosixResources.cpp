#include "base/core/PosixResources.h"

#include "base/core/Environment.h"
#include "base/core/IOException.h"
#include "base/core/LocalFileSystem.h"
#include "base/core/Log.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace base::core {

namespace {

char const* const PROCESS_FOLDER_VARIABLE = "VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER";
char const* const PARENT_FOLDER_VARIABLE = "VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER";

// Read by every registration without a lock; written once, early. Never destroyed, since a
// semaphore may still be removed by another thread while the process exits.
String& posixResourceFolder() {
    static String* const folder = new String();
    return *folder;
}

// A name that stays one entry of its folder.
bool isSinglePathComponent(String const& name) {
    return name.getLength() != 0 && name.indexOf(Char('/')) == String::NOT_FOUND && name != "." && name != ".."
           && name.indexOf(Char(0)) == String::NOT_FOUND;
}

// The user name as it may stand in a folder name: letters, digits, ".", "_" and "-" only.
String safeUserName() {
    String const name = getUserName();
    StringBuilder safe;
    for (unsigned long i = 0, n = name.getLength(); i < n; ++i) {
        uint32_t const c = name[i];
        bool const allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                             || c == '_' || c == '-';
        safe.append(Char(allowed ? c : '_'));
    }
    return String(safe);
}

enum class EntryKind { MISSING, PRIVATE_FOLDER, LINK, EMPTY_FILE, OTHER };

// Only a real directory (not a link) owned by this user and not writable by others is ours to
// fill and to clean; anything else may have been planted by another user. A marker is an empty
// regular file.
EntryKind inspectEntry(std::string const& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        // A name too long to look up is too long to exist (or be planted) as well: creating it
        // fails then, and says why.
        return errno == ENOENT || errno == ENAMETOOLONG ? EntryKind::MISSING : EntryKind::OTHER;
    }
    if (S_ISLNK(status.st_mode))
        return EntryKind::LINK;
    if (S_ISREG(status.st_mode) && status.st_size == 0)
        return EntryKind::EMPTY_FILE;
    bool const isPrivate = S_ISDIR(status.st_mode) && status.st_uid == geteuid()
                           && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return isPrivate ? EntryKind::PRIVATE_FOLDER : EntryKind::OTHER;
}

bool isUsable(std::string const& path) {
    EntryKind const state = inspectEntry(path);
    return state == EntryKind::MISSING || state == EntryKind::PRIVATE_FOLDER;
}

bool isDirectoryEntry(std::string const& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates the missing folders of an absolute path from the top down, each with mode 0700.
bool createPrivateDirectories(std::string const& path) {
    for (std::string::size_type end = path.find('/', 1);; end = path.find('/', end + 1)) {
        std::string const prefix = path.substr(0, end);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            return true;
    }
}

void logError(String const& message) { log(String(), error, message); }

void refuseFolder(String const& folder) {
    logError(StringBuilder() + "Not using POSIX resource folder " + folder
             + ": it is not a private directory of this user");
}

String markerPath(String const& name, char const* kind) {
    String const& folder = posixResourceFolder();
    if (folder.isEmpty())
        return String();
    String const bare = name.startsWith(String("/")) ? name.substring(1) : name;
    if (!isSinglePathComponent(bare))
        return String();
    return String(StringBuilder() + folder + "/" + kind + "-" + bare);
}

// Unlinks the resource a marker names; a resource that is already gone is no error.
void removeNamedResource(String const& markerName) {
    bool const isSharedMemory = markerName.startsWith(String("shm-"));
    bool const isSemaphore = markerName.startsWith(String("sem-"));
    if (!isSharedMemory && !isSemaphore)
        return;
    String const resource = markerName.substring(4);
    if (!isSinglePathComponent(resource))
        return;
    std::string const systemName = "/" + resource.getStdString();
    if (isSharedMemory)
        shm_unlink(systemName.c_str());
    else
        sem_unlink(systemName.c_str());
}

}  // namespace

String initPosixResourceManagement(String const& id) {
    String folder = getEnvVar(String(PROCESS_FOLDER_VARIABLE), nullptr);
    if (folder.isEmpty()) {
        if (!isSinglePathComponent(id))
            throw IOException(StringBuilder() + "Invalid POSIX resource folder id \"" + id + "\"");
        String const parent = getEnvVar(String(PARENT_FOLDER_VARIABLE), nullptr);
        String const base = parent.isEmpty() ? String(StringBuilder() + "/dev/shm/vexmar-posix-" + safeUserName())
                                             : parent;
        folder = String(StringBuilder() + base + "/" + id);
        std::string const baseBytes = base.getStdString();
        std::string const folderBytes = folder.getStdString();
        auto usable = [&] { return isUsable(baseBytes) && isUsable(folderBytes); };
        if (!usable()) {
            refuseFolder(folder);
            return String();
        }
        // A folder with our id belonged to an earlier process that did not clean up.
        if (inspectEntry(folderBytes) == EntryKind::PRIVATE_FOLDER)
            cleanUpPosixResourceFolder(LocalFileSystem::filePathFromNative(folder));
        if (!createPrivateDirectories(folderBytes)) {
            String const reason = getSystemError();
            logError(StringBuilder() + "Error creating directories for POSIX resource tracking under " + folder + ": "
                     + reason);
        }
        if (!usable()) {  // planted while we were creating it
            refuseFolder(folder);
            return String();
        }
    }
    posixResourceFolder() = folder;
    setEnvVar(String(PARENT_FOLDER_VARIABLE), folder);
    deleteEnvVar(String(PROCESS_FOLDER_VARIABLE));
    return folder;
}

void cleanUpSharedPosixResources(String const& folder) {
    if (folder.getLength() == 0)
        return;
    cleanUpPosixResourceFolder(LocalFileSystem::filePathFromNative(folder));
}

void cleanUpPosixResourceFolder(FilePath const& folder) {
    LocalFileSystem& fileSystem = LocalFileSystem::INSTANCE;
    String const native = LocalFileSystem::filePathToNative(folder);
    EntryKind const state = inspectEntry(native.getStdString());
    if (state == EntryKind::MISSING)
        return;
    if (state != EntryKind::PRIVATE_FOLDER) {
        refuseFolder(native);
        return;
    }
    // Only what the tracking makes goes: markers with the resources they name, and the folders of
    // processes, which hold markers and their children's folders. Anything else (a file, a link,
    // a folder with something else in it) stays where it is.
    for (String const& name : fileSystem.listChildren(folder)) {
        FilePath const child = folder.getChild(name);
        std::string const childBytes = LocalFileSystem::filePathToNative(child).getStdString();
        switch (inspectEntry(childBytes)) {
        case EntryKind::MISSING:
        case EntryKind::LINK:  // never followed
            break;
        case EntryKind::PRIVATE_FOLDER:
            cleanUpPosixResourceFolder(child);
            if (fileSystem.listChildren(child).empty())
                fileSystem.removeDirectory(child);
            break;
        case EntryKind::EMPTY_FILE:
            if (name.startsWith(String("shm-")) || name.startsWith(String("sem-"))) {
                removeNamedResource(name);
                fileSystem.deleteFile(child);
            }
            break;
        case EntryKind::OTHER:
            if (isDirectoryEntry(childBytes))
                refuseFolder(String(childBytes.c_str()));
            break;
        }
    }
}

void registerPosixResource(String const& name, char const* kind) {
    String const path = markerPath(name, kind);
    if (path.isEmpty())
        return;
    int const fd = open(path.getStdString().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0)
        close(fd);
}

void unregisterPosixResource(String const& name, char const* kind) {
    String const path = markerPath(name, kind);
    if (!path.isEmpty())
        unlink(path.getStdString().c_str());
}

void registerPosixResource(String const& name) { registerPosixResource(name, "sem"); }

void unregisterPosixResource(String const& name) { unregisterPosixResource(name, "sem"); }

}  // namespace base::core
