#pragma once

#include <cstddef>
#include <cstdint>

namespace file_notification {

// One record the kernel queued, decoded in place: the name points into the read buffer and ends
// at its first zero byte (the kernel pads names with zeros).
struct InotifyEvent {
    int32_t wd;
    uint32_t mask;
    char const* name;
    size_t nameLength;
    uint32_t cookie;  // the same in the two halves of one move
};

}  // namespace file_notification
