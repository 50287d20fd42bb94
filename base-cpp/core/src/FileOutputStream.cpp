/*
 * Writes bytes to a file through a POSIX descriptor. The file is created with mode 0644 and either
 * appended to or truncated. create opens the file and, for a non-zero buffer size, puts a
 * BufferedOutputStream in front so that small writes are gathered. A zero size returns the
 * unbuffered file stream. writeBytes loops until every byte has gone out.
 */
#include "base/core/FileOutputStream.h"

#include "base/core/BufferedOutputStream.h"
#include "FileErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace base::core {

using files::fileError;

FileOutputStream::FileOutputStream(String const& path, TextEncoding const* encoding)
    : OutputStream(encoding, EndianMode::BIG), mPath(path), mFd(-1) {}

FileOutputStream::~FileOutputStream() { close(); }

SmartPtr<OutputStream> FileOutputStream::create(String const& path, bool append, TextEncoding const* encoding,
                                                uint64_t bufferSize) {
    // The buffer takes a 32-bit size; anything larger is refused before the file is opened, so no
    // file is created.
    if (bufferSize > std::numeric_limits<uint32_t>::max())
        throw IOException(StringBuilder() + "Invalid buffer size " + bufferSize + " for file \"" + path + "\"");
    SmartPtr<FileOutputStream> file(new FileOutputStream(path, encoding));
    file->open(append);
    if (bufferSize == 0)
        return file;
    // Example: a size of 4096 puts a 4096-byte buffer in front of the file.
    return SmartPtr<OutputStream>(new BufferedOutputStream(file.get(), static_cast<uint32_t>(bufferSize)));
}

void FileOutputStream::open(bool append) {
    close();
    // Not inherited by children the application starts.
    int const fd = files::openFile(mPath, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0)
        throw fileError("Could not open file ", mPath, " for writing: ");
    mFd = fd;
}

void FileOutputStream::writeByte(uint8_t b) { writeBytes(&b, 1); }

void FileOutputStream::writeBytes(void const* data, uint64_t length) {
    if (mFd < 0)
        throw IOException("the file isn't opened");
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    uint64_t done = 0;
    while (done < length) {
        // write may take fewer bytes than asked for, and the loop resumes from done. Example:
        // 10000 bytes might go out as 8192, then 1808.
        ssize_t const written = ::write(mFd, bytes + done, length - done);
        if (written < 0) {
            // Interrupted and would-block writes are retried from the same offset without waiting.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw fileError("Error writing to file ", mPath, ": ");
        }
        if (written == 0)  // no progress and no reason given: fail rather than spin forever
            throw IOException(StringBuilder() + "Error writing to file \"" + mPath + "\": no bytes written");
        done += static_cast<uint64_t>(written);
    }
}

void FileOutputStream::close() {
    if (mFd < 0)
        return;
    ::close(mFd);  // never retried: on Linux the descriptor is gone even after EINTR
    mFd = -1;
}

}  // namespace base::core
