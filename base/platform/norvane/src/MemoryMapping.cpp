/*
 * Opens a regular file, maps it at its current size, and keeps the descriptor, address and length
 * in a heap MemoryMapping that unmapWholeFile undoes; each failure path closes the descriptor.
 */
#include "MemoryMapping.h"

#include "base/platform/RegularFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace base::platform {

namespace {

// The file's size at mapping time is the mapped length.
void* mapDescriptor(int fd, bool writable, int64_t& length) {
    struct stat status;
    // An empty file is refused because mmap rejects a length of 0.
    if (fstat(fd, &status) != 0 || status.st_size <= 0)
        return MAP_FAILED;
    length = status.st_size;
    int const protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    // Shared mappings write changes back to the file; private ones keep changes within this
    // process.
    return mmap(nullptr, static_cast<size_t>(length), protection, writable ? MAP_SHARED : MAP_PRIVATE, fd, 0);
}

}  // namespace

MemoryMapping* mapWholeFile(char const* path, bool writable) noexcept {
    int const fd = openRegularFile(path, writable ? O_RDWR : O_RDONLY);
    if (fd < 0)
        return nullptr;
    int64_t length = 0;
    void* const address = mapDescriptor(fd, writable, length);
    if (address == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // The nothrow form keeps the noexcept promise; if memory runs out, the mapping is undone and
    // null is returned.
    auto* const mapping = new (std::nothrow) MemoryMapping{fd, address, length};
    if (!mapping) {
        munmap(address, static_cast<size_t>(length));
        close(fd);
    }
    return mapping;
}

bool unmapWholeFile(MemoryMapping* mapping) noexcept {
    // Closing and deleting still happen when unmapping fails.
    bool const unmapped = munmap(mapping->mMappedAddress, static_cast<size_t>(mapping->mMappedLength)) == 0;
    // Linux releases the descriptor even when close reports EINTR: never retry.
    bool const closed = close(mapping->mFileDescriptor) == 0;
    delete mapping;
    return unmapped && closed;
}

}  // namespace base::platform
