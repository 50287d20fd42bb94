#pragma once

#include "base/core/EOSException.h"
#include "base/core/EndianMode.h"

#include <cstdint>

namespace base::core::unicode {

// A byte source over a memory range for the decoding fast paths. At its end it behaves as a
// memory input stream does: a partial unit is consumed, then EOSException.
struct MemorySource {
    unsigned char const* pos;
    unsigned char const* end;

    bool atEnd() const { return pos == end; }
    uint8_t readByte() {
        if (pos == end)
            throw EOSException();
        return *pos++;
    }
    uint16_t readUnit16(EndianMode order) {
        if (end - pos < 2) {
            pos = end;
            throw EOSException();
        }
        uint16_t const a = pos[0], b = pos[1];
        pos += 2;
        return order == EndianMode::BIG ? uint16_t((a << 8) | b) : uint16_t((b << 8) | a);
    }
};

}  // namespace base::core::unicode
