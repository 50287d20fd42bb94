#include "base/platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace base::platform {

namespace {

int openRetrying(char const* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool isRegularFile(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

void closeKeepingErrno(int fd) {
    int const error = errno;
    close(fd);
    errno = error;
}

// The file behind a location descriptor, opened anew through /proc: the same file, whatever the
// path names by now.
int openLocatedFile(int location, int flags) {
    if (!isRegularFile(location)) {
        errno = EINVAL;
        return -1;
    }
    char procPath[32];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", location);
    return openRetrying(procPath, flags & ~O_CREAT, 0);
}

// Nothing was at the path. What is there by the time of this open was made just now: it does not
// wait (O_NONBLOCK, in case a FIFO was made meanwhile) and must be a regular file.
int createRegularFile(char const* path, int flags, mode_t mode) {
    int const fd = openRetrying(path, flags | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    if (!isRegularFile(fd)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int openRegularFile(char const* path, int flags, mode_t mode) noexcept {
    // O_PATH neither waits for a FIFO's peer, nor acts on a device, nor breaks a lease.
    int const location = openRetrying(path, O_PATH, 0);
    if (location < 0)
        return errno == ENOENT && (flags & O_CREAT) ? createRegularFile(path, flags, mode) : -1;
    int const fd = openLocatedFile(location, flags);
    closeKeepingErrno(location);
    return fd;
}

}  // namespace base::platform
