#pragma once

#include <cstdint>

namespace base::platform {

// Byte-wise order of two UTF-8 texts (address, length). The first differing byte decides, each
// byte taken as a signed 8-bit value (so bytes from 0x80 on order before ASCII); a text that is
// a prefix of the other orders by length. Negative, zero or positive.
int compareUtf8(uint8_t const* a, int32_t lengthA, uint8_t const* b, int32_t lengthB);

// The same, where two differing bytes that the C library's toupper then tolower map to the
// same value count as equal (the ASCII letters in the C and UTF-8 locales).
int compareUtf8IgnoreCase(uint8_t const* a, int32_t lengthA, uint8_t const* b, int32_t lengthB);

}  // namespace base::platform
