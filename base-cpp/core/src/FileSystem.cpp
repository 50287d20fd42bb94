/*
 * Builds the general file-system operations from primitives that a concrete file system provides:
 * listing, checking, creating and removing one entry. Recursive deletion walks the tree depth
 * first and keeps going after a failure. It gathers one line per failure in a StringBuilder, so
 * the throwing forms report every problem in a single IOException. Symbolic links are recognised
 * through lstat on the native path that getNativeFilePath returns; where that is empty, links are
 * not told apart.
 */
#include "base/core/FileSystem.h"

#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"

#include "FileErrors.h"

#include <sys/stat.h>

#include <string>

namespace base::core {

namespace {

// One failure line: a line feed first unless it is the first text.
void addFailure(StringBuilder& errors, char const* prefix, FilePath const& path, IOException const& e) {
    if (!errors.isEmpty())
        errors.appendLine();
    errors + prefix + path.getPathString() + ": " + e.getMessage();
}

// lstat of a native path; false for a path that is not native or not there.
bool lstatNative(String const& native, struct stat& status) {
    std::string bytes;
    // An empty native path means the file system has no native form, so no system call is made.
    return !native.isEmpty() && files::nativePath(native, bytes) && lstat(bytes.c_str(), &status) == 0;
}

}  // namespace

std::vector<String> FileSystem::listChildren(FilePath const& path) const {
    std::vector<String> names;
    listChildren(path, names);
    return names;
}

void FileSystem::listChildPaths(FilePath const& path, std::vector<FilePath>& paths) const {
    std::vector<String> const names = listChildren(path);
    // Appends to what paths already holds instead of replacing it.
    paths.reserve(paths.size() + names.size());
    for (String const& name : names)
        paths.push_back(path.getChild(name));
}

std::vector<FilePath> FileSystem::listChildPaths(FilePath const& path) const {
    std::vector<FilePath> paths;
    listChildPaths(path, paths);
    return paths;
}

void FileSystem::createDirectories(FilePath const& path) {
    // Creates the topmost missing ancestor first and works down. Example: for a/b/c with only a
    // present, the recursion stops at a, then b is created, then c.
    if (path.isRoot() || isDirectory(path))
        return;
    createDirectories(path.getParent());
    createDirectory(path);
}

void FileSystem::deleteDirectoryRecursively(FilePath const& path) {
    StringBuilder errors;
    // The message holds every failure line, joined by line feeds.
    if (!deleteDirectoryRecursively(path, errors))
        throw IOException(String(errors));
}

void FileSystem::deleteDirectoryContentsRecursively(FilePath const& path) {
    StringBuilder errors;
    if (!deleteDirectoryContentsRecursively(path, errors))
        throw IOException(String(errors));
}

// The default has no native form; the empty result makes the link checks below fall back or answer
// false.
String FileSystem::getNativeFilePath(FilePath const&) const { return String(); }

void FileSystem::writeTextFile(FilePath const& path, String const& text, TextEncoding const* encoding) {
    SmartPtr<OutputStream> const stream = createOutputStream(path, encoding);
    stream->writeString(text);
    stream->close();
}

bool FileSystem::deleteDirectoryRecursively(FilePath const& path, StringBuilder& errors) {
    if (isSymbolicLink(path))  // the link goes, what it points to stays
        return deleteNonDirectory(path, errors);
    // The contents go first because a directory must be empty to be removed; if any child failed,
    // the directory itself is kept.
    if (!deleteDirectoryContentsRecursively(path, errors))
        return false;
    try {
        removeDirectory(path);
    } catch (IOException const& e) {
        addFailure(errors, "Could not delete directory ", path, e);
        return false;
    }
    return true;
}

bool FileSystem::deleteDirectoryContentsRecursively(FilePath const& path, StringBuilder& errors) {
    std::vector<FilePath> children;
    try {
        listChildPaths(path, children);
    } catch (IOException const& e) {
        addFailure(errors, "Could not list contentns of ", path, e);
        return false;
    }
    // A failing child does not stop the loop, so as much as possible is deleted before the result
    // is reported.
    bool succeeded = true;
    for (FilePath const& child : children) {
        // lstat-based where a native path exists, so a link to a directory is not followed into.
        if (isRealDirectory(child)) {
            if (!deleteDirectoryRecursively(child, errors))
                succeeded = false;
            continue;
        }
        // Anything else, a symbolic link to a folder included, is removed as a file: the link
        // goes, what it points to stays.
        if (!deleteNonDirectory(child, errors))
            succeeded = false;
    }
    return succeeded;
}

bool FileSystem::deleteNonDirectory(FilePath const& path, StringBuilder& errors) const {
    try {
        deleteFile(path);
        return true;
    } catch (IOException const& e) {
        addFailure(errors, "Could not delete file ", path, e);
        return false;
    }
}

bool FileSystem::isRealDirectory(FilePath const& path) const {
    // Without a native path, lstat cannot be used and the file system's own isDirectory decides.
    String const native = getNativeFilePath(path);
    if (native.isEmpty())
        return isDirectory(path);
    struct stat status;
    return lstatNative(native, status) && S_ISDIR(status.st_mode);
}

bool FileSystem::isSymbolicLink(FilePath const& path) const {
    struct stat status;
    return lstatNative(getNativeFilePath(path), status) && S_ISLNK(status.st_mode);
}

}  // namespace base::core
