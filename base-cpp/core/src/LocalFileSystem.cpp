/*
 * Implements the file-system primitives on the local POSIX file system. A FilePath is held without
 * a leading slash, so filePathToNative prefixes one, and every system call uses that native form.
 * Names with an embedded zero byte are refused. filePathFromNative goes the other way, resolving
 * relative paths against the working directory and folding . and .. components. Streams are
 * FileInputStream and FileOutputStream, and output streams are buffered with their parent
 * directories created first.
 */
#include "base/core/LocalFileSystem.h"

#include "base/core/FileInputStream.h"
#include "base/core/FileOutputStream.h"
#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"

#include "FileErrors.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base::core {

namespace {

constexpr uint64_t OUTPUT_BUFFER_SIZE = 4096;

// False, with EINVAL, for a path with a U+0000 inside: cut short at the zero byte it would name
// another file.
bool nativeBytes(FilePath const& path, std::string& out) {
    return files::nativePath(LocalFileSystem::filePathToNative(path), out);
}

bool statPath(FilePath const& path, struct stat& status) {
    std::string native;
    // stat follows links, so these checks describe the target of a symbolic link.
    return nativeBytes(path, native) && stat(native.c_str(), &status) == 0;
}

// Closes the directory on every way out, exceptions from decoding a name included.
class OpenDirectory {
public:
    explicit OpenDirectory(DIR* directory) : mDirectory(directory) {}
    ~OpenDirectory() { closedir(mDirectory); }
    OpenDirectory(OpenDirectory const&) = delete;
    OpenDirectory& operator=(OpenDirectory const&) = delete;
    DIR* get() const { return mDirectory; }

private:
    DIR* mDirectory;
};

}  // namespace

Char const LocalFileSystem::SEPARATOR = Char(47);

// Never destroyed: other threads may use the instance while the process exits.
union LocalFileSystem::InstanceStorage {
    // The instance is constructed in place during static initialisation; the union's empty
    // destructor never runs the instance's destructor.
    constexpr InstanceStorage() : instance(ProcessInstance()) {}
    ~InstanceStorage() {}
    LocalFileSystem instance;
};

LocalFileSystem::InstanceStorage LocalFileSystem::sInstanceStorage;
LocalFileSystem& LocalFileSystem::INSTANCE = sInstanceStorage.instance;

LocalFileSystem::LocalFileSystem() { allocatedOnStack(); }

void LocalFileSystem::listChildren(FilePath const& path, std::vector<String>& names) const {
    std::string native;
    // An embedded zero byte is treated like an opendir failure; both throw the same message.
    DIR* const directory = nativeBytes(path, native) ? opendir(native.c_str()) : nullptr;
    if (!directory)
        throw IOException("listFiles failed, opendir returned nullptr");
    OpenDirectory const open(directory);
    // Names come in whatever order readdir gives; they are not sorted.
    while (dirent const* entry = readdir(directory)) {
        char const* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        names.push_back(String(name));
    }
}

bool LocalFileSystem::exists(FilePath const& path) const {
    struct stat status;
    return statPath(path, status);
}

bool LocalFileSystem::isFile(FilePath const& path) const {
    struct stat status;
    return statPath(path, status) && S_ISREG(status.st_mode);
}

void LocalFileSystem::deleteFile(FilePath const& path) const {
    std::string native;
    // unlink's result is not checked, so deleting a missing file returns normally.
    if (nativeBytes(path, native))
        unlink(native.c_str());
}

uint64_t LocalFileSystem::getFileLength(FilePath const& path) const {
    struct stat status;
    if (!statPath(path, status))
        throw IOException(StringBuilder() + "Could not determine size of file " + filePathToNative(path) + ": "
                          + getSystemError());
    return static_cast<uint64_t>(status.st_size);
}

bool LocalFileSystem::isDirectory(FilePath const& path) const {
    struct stat status;
    return statPath(path, status) && S_ISDIR(status.st_mode);
}

void LocalFileSystem::createDirectory(FilePath const& path) {
    std::string native;
    // Mode 0776 is reduced by the process umask.
    if (nativeBytes(path, native) && mkdir(native.c_str(), 0776) == 0)
        return;
    // errno is read before getSystemError and isDirectory get a chance to change it.
    bool const exists = errno == EEXIST;
    String const reason = getSystemError();
    // A directory that already exists counts as success, so two calls creating the same directory
    // both succeed; a file in the way still throws.
    if (exists && isDirectory(path))
        return;
    throw IOException(StringBuilder() + "Could not create directory " + filePathToNative(path) + ": " + reason);
}

void LocalFileSystem::removeDirectory(FilePath const& path) {
    std::string native;
    if (!nativeBytes(path, native) || rmdir(native.c_str()) != 0)
        throw IOException(StringBuilder() + "Could not delete directory " + filePathToNative(path) + ": "
                          + getSystemError());
}

String LocalFileSystem::getNativeFilePath(FilePath const& path) const { return filePathToNative(path); }

SmartPtr<InputStream> LocalFileSystem::createInputStream(FilePath const& path, TextEncoding const* encoding) {
    // The root has no file to open.
    if (path.isRoot())
        throw IOException("Cannot create input stream for file system root");
    return FileInputStream::create(filePathToNative(path), encoding);
}

SmartPtr<OutputStream> LocalFileSystem::createOutputStream(FilePath const& path, TextEncoding const* encoding) {
    if (path.isRoot())
        throw IOException("Cannot create output stream for file system root");
    // Parents are created first; the file is then truncated rather than appended to, behind a
    // 4096-byte buffer.
    createDirectories(path.getParent());
    return FileOutputStream::create(filePathToNative(path), false, encoding, OUTPUT_BUFFER_SIZE);
}

String LocalFileSystem::filePathToNative(FilePath const& path) {
    // Example: a/b becomes /a/b, and the root, whose text is empty, becomes /.
    return String(StringBuilder() + "/" + path.getPathString());
}

FilePath LocalFileSystem::filePathFromNative(String const& nativePath) {
    bool const absolute = nativePath.getLength() != 0 && nativePath.getCharAt(0) == SEPARATOR;
    // A relative path starts from the working directory. Example: with working directory /home/u,
    // ../x/./y gives home/x/y.
    FilePath result = absolute ? FilePath::ROOT : getCurrentPath();
    std::vector<String> parts;
    nativePath.separate(parts, SEPARATOR, absolute ? 1 : 0);
    for (String const& part : parts) {
        if (part.getLength() == 0 || part == ".")
            continue;
        if (part == "..") {
            // A .. at the root stays at the root, as /.. does on POSIX.
            if (!result.isRoot())
                result.removeLastComponent();
            continue;
        }
        result.appendComponent(part);
    }
    return result;
}

String LocalFileSystem::getCurrentNativePath() {
    char buffer[4096];
    // A working directory longer than the 4096-byte buffer makes getcwd fail, and this throws.
    if (!getcwd(buffer, sizeof buffer))
        throw IOException(StringBuilder() + "Could not determine current working directory: " + getSystemError());
    return String(buffer);
}

FilePath LocalFileSystem::getCurrentPath() { return filePathFromNative(getCurrentNativePath()); }

}  // namespace base::core
