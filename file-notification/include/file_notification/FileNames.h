#pragma once

#include "base/core/String.h"

#include <cstddef>
#include <string>

namespace file_notification {

// A name or path as the system gives it (bytes, meant to be UTF-8) as text. Bytes that are no
// valid UTF-8 each become U+FFFD, so that a file with a broken name is still reported and never
// stops the reader; the bytes themselves stay with the watcher for every system call.
base::core::String textOfNativeName(char const* bytes, size_t length);
base::core::String textOfNativeName(std::string const& bytes);

}  // namespace file_notification
