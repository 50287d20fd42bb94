#pragma once

#include "base/core/AbstractInputStream.h"

#include <cstdint>

namespace base::core {

// Reads a caller's memory range, which it does not own. Big endian; position, length and seeking
// within the range. Often a local object for one decoding: nothing takes a reference to those.
class MemoryInputStream : public AbstractInputStream {
public:
    // A null encoding means UTF-8.
    MemoryInputStream(unsigned char const* data, uint64_t length, TextEncoding const* encoding);
    ~MemoryInputStream() override = default;

    uint64_t readBytes(unsigned char* buffer, uint64_t n) override;
    void skipBytes(uint64_t n) override;
    bool canGetPosition() override { return true; }
    uint64_t getPosition() const override { return mPosition; }
    bool canGetLength() override { return true; }
    uint64_t getLength() const override { return mLength; }
    bool canSeek() override { return true; }
    void seek(uint64_t position) override;

private:
    unsigned char const* mData;
    uint64_t mLength;
    uint64_t mPosition;
};

}  // namespace base::core
