#pragma once

#include <cstdint>

namespace base::core {

// Byte order of the typed stream operations. Readers treat every value other than BIG as little
// endian.
enum class EndianMode : uint8_t { BIG = 0, LITTLE = 1 };

}  // namespace base::core
