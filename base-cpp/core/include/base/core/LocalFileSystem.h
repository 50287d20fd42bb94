#pragma once

#include "base/core/Char.h"
#include "base/core/FileSystem.h"

namespace base::core {

// The POSIX file system of the process. Paths reach the system as UTF-8; names coming back are
// read as UTF-8. Holds no state.
class LocalFileSystem : public FileSystem {
public:
    static Char const SEPARATOR;
    // The process-wide instance; never destroyed, since other threads may use it during exit.
    static LocalFileSystem& INSTANCE;

    LocalFileSystem();
    ~LocalFileSystem() override = default;

    using FileSystem::listChildren;
    void listChildren(FilePath const& path, std::vector<String>& names) const override;
    // stat follows symbolic links; any failure answers false.
    bool exists(FilePath const& path) const override;
    bool isFile(FilePath const& path) const override;
    // A failure is not reported.
    void deleteFile(FilePath const& path) const override;
    uint64_t getFileLength(FilePath const& path) const override;
    bool isDirectory(FilePath const& path) const override;
    // Mode 0776 less the umask; an existing directory counts as success.
    void createDirectory(FilePath const& path) override;
    void removeDirectory(FilePath const& path) override;
    String getNativeFilePath(FilePath const& path) const override;
    SmartPtr<InputStream> createInputStream(FilePath const& path, TextEncoding const* encoding) override;
    // Creates the missing parent folders first; the file is written through a 4096-byte buffer.
    SmartPtr<OutputStream> createOutputStream(FilePath const& path, TextEncoding const* encoding) override;

    // "/" followed by the path text.
    static String filePathToNative(FilePath const& path);
    // Resolves "." and ".." (never above the root); a relative text is resolved against the
    // working directory at the time of the call.
    static FilePath filePathFromNative(String const& nativePath);
    static String getCurrentNativePath();
    static FilePath getCurrentPath();

private:
    // The process-wide instance holds one count of its own from the start, as allocatedOnStack()
    // gives, and is built by constant initialisation: static initialisers of other files may use
    // it whatever order they run in.
    struct ProcessInstance {};
    constexpr explicit LocalFileSystem(ProcessInstance) : FileSystem(1) {}
    union InstanceStorage;
    static InstanceStorage sInstanceStorage;
};

}  // namespace base::core
