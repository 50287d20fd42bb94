#pragma once

#include "base/core/MemoryInputStream.h"

#include <cstdint>
#include <vector>

namespace base::core::testing {

struct OwnedBytes {
    std::vector<unsigned char> bytes;
};

// A memory input stream over its own copy of the bytes, with a chosen default byte order (memory
// streams themselves are big endian).
class OrderedMemoryInputStream : private OwnedBytes, public MemoryInputStream {
public:
    OrderedMemoryInputStream(std::vector<unsigned char> data, EndianMode order)
        : OwnedBytes{std::move(data)}, MemoryInputStream(bytes.data(), bytes.size(), nullptr), mOrder(order) {}
    EndianMode getEndianMode() const override { return mOrder; }

private:
    EndianMode mOrder;
};

}  // namespace base::core::testing
