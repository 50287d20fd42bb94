#pragma once

#include "base/core/FilePath.h"
#include "base/core/InputStream.h"
#include "base/core/Object.h"
#include "base/core/OutputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <cstdint>
#include <vector>

namespace base::core {

class StringBuilder;
class TextEncoding;

// The abstract file system over FilePaths. Failures are IOExceptions. The order of the virtual
// operations is shared with code that binds the core from its host, so it must not change.
class FileSystem : public Object {
public:
    FileSystem() = default;
    ~FileSystem() override = default;

    virtual std::vector<String> listChildren(FilePath const& path) const;
    // Appends the names (not "." or "..") in the order the system gives them.
    virtual void listChildren(FilePath const& path, std::vector<String>& names) const = 0;
    virtual void listChildPaths(FilePath const& path, std::vector<FilePath>& paths) const;
    virtual std::vector<FilePath> listChildPaths(FilePath const& path) const;
    virtual bool exists(FilePath const& path) const = 0;
    virtual bool isFile(FilePath const& path) const = 0;
    virtual void deleteFile(FilePath const& path) const = 0;
    virtual uint64_t getFileLength(FilePath const& path) const = 0;
    virtual bool isDirectory(FilePath const& path) const = 0;
    virtual void createDirectory(FilePath const& path) = 0;
    // Creates every missing folder from the top down; an existing one ends the climb.
    virtual void createDirectories(FilePath const& path);
    virtual void removeDirectory(FilePath const& path) = 0;
    // Deletes everything that can be deleted; throws one IOException with a line per failure.
    // Symbolic links are removed themselves, never followed.
    virtual void deleteDirectoryRecursively(FilePath const& path);
    virtual void deleteDirectoryContentsRecursively(FilePath const& path);
    // Empty for a file system without native paths.
    virtual String getNativeFilePath(FilePath const& path) const;
    // A null encoding means UTF-8.
    virtual SmartPtr<InputStream> createInputStream(FilePath const& path, TextEncoding const* encoding) = 0;
    virtual SmartPtr<OutputStream> createOutputStream(FilePath const& path, TextEncoding const* encoding) = 0;
    virtual void writeTextFile(FilePath const& path, String const& text, TextEncoding const* encoding);

    // The workers of the recursive deletions: false when something failed, with one line per
    // failure added to errors.
    bool deleteDirectoryRecursively(FilePath const& path, StringBuilder& errors);
    bool deleteDirectoryContentsRecursively(FilePath const& path, StringBuilder& errors);

protected:
    constexpr explicit FileSystem(int32_t initialCount) : Object(initialCount) {}

private:
    // A directory that is not a symbolic link (checked with lstat where paths are native).
    bool isRealDirectory(FilePath const& path) const;
    // A symbolic link, whatever it points to (false where paths are not native).
    bool isSymbolicLink(FilePath const& path) const;
    // Removes an entry that is no real directory; a failure adds its line to errors.
    bool deleteNonDirectory(FilePath const& path, StringBuilder& errors) const;
};

}  // namespace base::core
