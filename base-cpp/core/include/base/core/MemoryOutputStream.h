#pragma once

#include "base/core/OutputStream.h"

#include <cstdint>

namespace base::core {

// Writes into a caller's fixed memory block, which it does not own. The owner reads
// getPosition() to learn how many bytes were written.
class MemoryOutputStream : public OutputStream {
public:
    // A null encoding means UTF-8; the byte order is big endian.
    MemoryOutputStream(void* data, uint64_t capacity, TextEncoding const* encoding);
    ~MemoryOutputStream() override = default;

    void writeByte(uint8_t b) override;
    void writeBytes(void const* data, uint64_t length) override;

    uint64_t getPosition() const { return mPosition; }
    uint64_t getCapacity() const { return mCapacity; }

private:
    unsigned char* mData;
    uint64_t mCapacity;
    uint64_t mPosition;
};

}  // namespace base::core
