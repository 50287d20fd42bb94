#pragma once

#include <sys/types.h>

namespace base::platform {

// Opens the file at the UTF-8 path with open(2)'s flags only when it is a regular file (or, with
// O_CREAT, when nothing is there yet). Opening a FIFO waits for its peer, for ever if none comes,
// and opening a device can act on it, so neither is opened: the path is looked at before the open,
// and the descriptor after it, since the path may be replaced in between (the open then does not
// wait: O_NONBLOCK, which changes nothing for a regular file). O_CLOEXEC and O_NOCTTY are added too.
// -1 with errno set when the file cannot be opened, EINVAL when it is not a regular file.
int openRegularFile(char const* path, int flags, mode_t mode = 0666) noexcept;

}  // namespace base::platform
