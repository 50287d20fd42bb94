#pragma once

#include <sys/types.h>

namespace base::platform {

// Opens the file at the UTF-8 path with open(2)'s flags only when it is a regular file (or, with
// O_CREAT, when nothing is there yet). Opening a FIFO waits for its peer, for ever if none comes,
// and opening a device can act on it, so neither is opened: the path is first taken as a bare
// location (O_PATH, which opens nothing), and only a regular file found there is opened, through
// that location, so that a path replaced in between cannot lead elsewhere. Such an open waits,
// as open(2) does, while another process holds a lease on the file (Samba and NFSv4 servers hold
// them): until the holder gives it up, at most the system's lease-break time (45 s by default).
// O_CLOEXEC and O_NOCTTY are added. -1 with errno set when the file cannot be opened, EINVAL when
// it is not a regular file.
int openRegularFile(char const* path, int flags, mode_t mode = 0666) noexcept;

}  // namespace base::platform
