#pragma once

#include "base/core/Char.h"
#include "base/core/RefCountable.h"

#include <cstdint>

namespace base::core {

// The shared, immutable storage of a String: length + 1 Chars from malloc, the last one 0. Filled
// once when created and never changed afterwards. Created with the global operator new.
class StringBuffer : public RefCountable {
public:
    // Takes ownership of data (malloc'ed, length + 1 Chars, data[length] == 0).
    StringBuffer(Char* data, int32_t length) : data(data), lengthPlusOne(length + 1) {}
    ~StringBuffer() override;

    // The longest text a buffer holds: 2^31 - 2 Chars.
    static constexpr uint64_t MAX_LENGTH = 0x7FFFFFFE;

    // A new buffer holding a copy of the count Chars; count must be at least 1. Throws
    // std::bad_alloc for a text longer than MAX_LENGTH.
    static StringBuffer* create(Char const* chars, uint64_t count);

    StringBuffer(StringBuffer const&) = delete;
    StringBuffer& operator=(StringBuffer const&) = delete;

    Char* data;
    int32_t lengthPlusOne;
};

}  // namespace base::core
