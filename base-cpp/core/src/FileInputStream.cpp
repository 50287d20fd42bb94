/*
 * Reads a file through a POSIX descriptor, with seeking, skipping, position and length queries
 * built on lseek. create builds the stream and opens it. A stream made by the path constructor has
 * no descriptor until open, and the operations other than close and empty reads check for one and
 * throw otherwise. System failures become IOExceptions carrying the quoted path and the errno
 * text, and reads are retried after signal interruptions.
 */
#include "base/core/FileInputStream.h"

#include "FileErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace base::core {

using files::fileError;

namespace {

// lseek takes a signed offset; larger positions cannot be expressed and fail as the system would.
bool fitsOffset(uint64_t value) { return value <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()); }

}  // namespace

FileInputStream::FileInputStream(String const& path, TextEncoding const* encoding)
    : AbstractInputStream(encoding, EndianMode::BIG), mPath(path), mFd(-1) {}

// Takes an already open descriptor, which close or the destructor will close.
FileInputStream::FileInputStream(int fd, String const& path, TextEncoding const* encoding)
    : AbstractInputStream(encoding, EndianMode::BIG), mPath(path), mFd(fd) {}

FileInputStream::~FileInputStream() { close(); }

SmartPtr<FileInputStream> FileInputStream::create(String const& path, TextEncoding const* encoding) {
    SmartPtr<FileInputStream> stream(new FileInputStream(path, encoding));
    stream->open();
    return stream;
}

void FileInputStream::open() {
    // Drops any earlier descriptor first, so open can be called again without leaking one.
    close();
    // Not inherited by children the application starts.
    int const fd = files::openFile(mPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fileError("Could not open file ", mPath, ":");
    mFd = fd;
}

void FileInputStream::checkOpen() const {
    if (mFd < 0)
        throw IOException("File is not open");
}

uint64_t FileInputStream::readBytes(unsigned char* buffer, uint64_t n) {
    // A zero-length read returns before the open check, so it succeeds even on a closed stream.
    if (n == 0)
        return 0;
    checkOpen();
    ssize_t got;
    do
        got = ::read(mFd, buffer, n);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw fileError("Could not read from file ", mPath, ":");
    // Zero means end of file; a short count can come back and is not retried here.
    return static_cast<uint64_t>(got);
}

void FileInputStream::skipBytes(uint64_t n) {
    checkOpen();
    if (n == 0)
        return;
    // Example: a skip of 2^63 bytes exceeds the largest 64-bit off_t and fails with EINVAL instead
    // of turning into a negative offset. lseek itself accepts a position past the end.
    if (!fitsOffset(n)) {
        errno = EINVAL;
        throw fileError("Could not skip bytes ", mPath, ":");
    }
    if (::lseek(mFd, static_cast<off_t>(n), SEEK_CUR) < 0)
        throw fileError("Could not skip bytes ", mPath, ":");
}

uint64_t FileInputStream::getPosition() const {
    checkOpen();
    off_t const position = ::lseek(mFd, 0, SEEK_CUR);
    if (position < 0)
        throw fileError("Could not get current position in file ", mPath, ":");
    return static_cast<uint64_t>(position);
}

uint64_t FileInputStream::getLength() const {
    checkOpen();
    // Measures by seeking to the end and then back to the remembered offset, so the read position
    // is the same afterwards.
    uint64_t const remembered = getPosition();
    if (::lseek(mFd, 0, SEEK_END) < 0)
        throw fileError("Could not seek to end of file ", mPath, ":");
    uint64_t const length = getPosition();
    if (::lseek(mFd, static_cast<off_t>(remembered), SEEK_SET) < 0)
        throw fileError("Could not seek back to position in file ", mPath, ":");
    return length;
}

void FileInputStream::seek(uint64_t position) {
    checkOpen();
    if (!fitsOffset(position)) {
        errno = EINVAL;
        throw fileError("Could not seek to position in file ", mPath, ":");
    }
    if (::lseek(mFd, static_cast<off_t>(position), SEEK_SET) < 0)
        throw fileError("Could not seek to position in file ", mPath, ":");
}

void FileInputStream::close() {
    // A second close sees -1 and does nothing.
    if (mFd < 0)
        return;
    ::close(mFd);  // never retried: on Linux the descriptor is gone even after EINTR
    mFd = -1;
}

}  // namespace base::core
