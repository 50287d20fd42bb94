#pragma once

#include "file_notification/InotifyEvent.h"

#include <sys/inotify.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace file_notification {

// The fixed part of a record: wd, mask, cookie and the length of the zero-padded name.
constexpr size_t INOTIFY_RECORD_HEADER_SIZE = 16;

// Walks the records of one read of the inotify descriptor. Each record with a name goes to
// onEvent; the kernel's queue-overflow notice goes to onOverflow; other records without a name
// (about a watched folder itself, or a removed watch) are dropped. A record that claims more bytes
// than the read returned ends the walk: the kernel never splits one, so it can only be garbage.
template <class OnEvent, class OnOverflow>
void decodeInotifyRecords(unsigned char const* buffer, size_t size, OnEvent&& onEvent, OnOverflow&& onOverflow) {
    size_t offset = 0;
    while (size - offset >= INOTIFY_RECORD_HEADER_SIZE) {
        uint32_t header[4];
        std::memcpy(header, buffer + offset, sizeof header);
        size_t const nameField = header[3];
        size_t const next = offset + INOTIFY_RECORD_HEADER_SIZE;
        if (nameField > size - next)
            return;
        if (nameField == 0) {
            if (header[1] & IN_Q_OVERFLOW)
                onOverflow();
        } else {
            char const* name = reinterpret_cast<char const*>(buffer + next);
            onEvent(InotifyEvent{static_cast<int32_t>(header[0]), header[1], name, strnlen(name, nameField), header[2]});
        }
        offset = next + nameField;
    }
}

}  // namespace file_notification
