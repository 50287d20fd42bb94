#pragma once

#include "base/core/OutputStream.h"
#include "base/core/SmartPtr.h"

#include <cstdint>
#include <memory>

namespace base::core {

// Gathers small writes in a fixed block. The target receives either whole blocks or, when the
// block is empty, writes too large to buffer, always in the order the bytes were written.
// Destroying it drops bytes that were neither flushed nor closed.
class BufferedOutputStream : public OutputStream {
public:
    // Takes a reference to target and copies its encoding and byte order.
    BufferedOutputStream(OutputStream* target, uint32_t bufferSize);
    ~BufferedOutputStream() override;

    void writeBytes(void const* data, uint64_t length) override;
    using OutputStream::writeString;
    // UTF-8 is encoded straight into the block, with the bytes and the failures of single-byte
    // writes; other encodings as in OutputStream.
    void writeString(StringBuilder const& text, TextEncoding const* encoding) override;
    // Writes the waiting bytes, then flushes the target.
    void flush() override;
    // Flushes, then closes the target.
    void close() override;

    uint32_t getUsed() const { return mUsed; }
    uint32_t getCapacity() const { return mCapacity; }

private:
    SmartPtr<OutputStream> mTarget;
    std::unique_ptr<unsigned char[]> mBuffer;
    uint32_t mUsed;
    uint32_t mCapacity;
};

}  // namespace base::core
