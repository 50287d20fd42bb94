#pragma once

#include "base/core/AbstractInputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

namespace base::core {

// Reads a local file through a file descriptor. Big endian; position, length and seeking.
// Errors carry the quoted path and the system's reason.
class FileInputStream : public AbstractInputStream {
public:
    // Not open yet. A null encoding means UTF-8.
    FileInputStream(String const& path, TextEncoding const* encoding);
    // Open already, over a descriptor open for reading that the caller opened with checks of its
    // own; the stream owns it from then on. The path names it in messages.
    FileInputStream(int fd, String const& path, TextEncoding const* encoding);
    ~FileInputStream() override;

    // A new stream, opened; the open error propagates and the stream is released.
    static SmartPtr<FileInputStream> create(String const& path, TextEncoding const* encoding);

    // Opens the path read-only; an open stream is closed first.
    void open();

    uint64_t readBytes(unsigned char* buffer, uint64_t n) override;
    void skipBytes(uint64_t n) override;
    bool canGetPosition() override { return true; }
    uint64_t getPosition() const override;
    bool canGetLength() override { return true; }
    uint64_t getLength() const override;
    bool canSeek() override { return true; }
    void seek(uint64_t position) override;
    // Harmless when not open; may be called any number of times.
    void close() override;

    String const& getPath() const { return mPath; }

private:
    void checkOpen() const;

    String mPath;
    int mFd;
};

}  // namespace base::core
