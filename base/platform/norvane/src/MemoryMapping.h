#pragma once

#include <cstdint>

namespace base::platform {

// A whole regular file mapped into memory, its descriptor kept open while mapped.
struct MemoryMapping {
    int32_t mFileDescriptor;
    void* mMappedAddress;
    int64_t mMappedLength;
};

// Maps the file at the UTF-8 path: writable mappings are shared and write through to the file,
// read-only ones are private. Null when the file is missing, not a regular file (a FIFO would
// block the caller), empty, or cannot be mapped; no descriptor stays open then.
MemoryMapping* mapWholeFile(char const* path, bool writable) noexcept;

// Unmaps, closes and deletes the mapping; true when both unmapping and closing succeeded.
bool unmapWholeFile(MemoryMapping* mapping) noexcept;

}  // namespace base::platform
