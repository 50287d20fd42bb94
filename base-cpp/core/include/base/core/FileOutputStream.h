#pragma once

#include "base/core/OutputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

namespace base::core {

// Writes a local file through a file descriptor, usually behind a BufferedOutputStream.
class FileOutputStream : public OutputStream {
public:
    // Not open yet. A null encoding means UTF-8; the byte order is big endian.
    FileOutputStream(String const& path, TextEncoding const* encoding);
    ~FileOutputStream() override;

    // Opens the path for writing (appending, or truncated) and returns the file stream itself when
    // bufferSize is 0, otherwise a BufferedOutputStream of that size over it.
    static SmartPtr<OutputStream> create(String const& path, bool append, TextEncoding const* encoding,
                                         uint64_t bufferSize);

    // Creates the file with mode 0644 (less the umask) when it is missing; an open stream is
    // closed first.
    void open(bool append);

    void writeByte(uint8_t b) override;
    void writeBytes(void const* data, uint64_t length) override;
    // Harmless when not open; may be called any number of times.
    void close() override;

    String const& getPath() const { return mPath; }

private:
    String mPath;
    int mFd;
};

}  // namespace base::core
