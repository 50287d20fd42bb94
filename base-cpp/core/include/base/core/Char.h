#pragma once

#include <cstdint>

namespace base::core {

// One Unicode code point. No validation: any 32-bit value can be stored. A distinct type (not a
// plain unsigned int) so that overloads can tell characters from numbers.
struct Char {
    uint32_t value;

    Char() = default;
    constexpr Char(uint32_t v) : value(v) {}
    constexpr operator uint32_t() const { return value; }
};

static_assert(sizeof(Char) == 4, "a Char is one 32-bit code point");

}  // namespace base::core
