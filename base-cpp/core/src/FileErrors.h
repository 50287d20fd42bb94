#pragma once

// What the file streams share: the UTF-8 form of a path for the system, opening it, and error
// messages that carry the quoted path and the system's reason.

#include "base/core/IOException.h"
#include "base/core/String.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <string>

namespace base::core::files {

// prefix, the path in double quotes, separator, then the text of the current errno.
inline IOException fileError(char const* prefix, String const& path, char const* separator) {
    String const reason = getSystemError();
    return IOException(StringBuilder() + prefix + "\"" + path + "\"" + separator + reason);
}

// The path as UTF-8. A path with a U+0000 inside would name another file once cut short at the
// zero byte: it fails with EINVAL instead.
inline bool nativePath(String const& path, std::string& out) {
    out = path.getStdString();
    if (out.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// Opens the file at the path, again after an interrupting signal; -1 with errno on failure.
inline int openFile(String const& path, int flags, mode_t mode = 0) {
    std::string native;
    if (!nativePath(path, native))
        return -1;
    int fd;
    do
        fd = ::open(native.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace base::core::files
