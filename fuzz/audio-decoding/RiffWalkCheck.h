#pragma once

#include "base/core/InputStream.h"
#include "base/core/SmartPtr.h"

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Walks the chunks of `file` (the bytes `stream` reads) with the RIFF chunk reader, reading and
// skipping amounts that `seed` picks, and checks every id, size, byte, position and failure
// against the layout computed here from the bytes alone. Aborts on the first disagreement.
void checkRiffWalk(base::core::SmartPtr<base::core::InputStream> const& stream, uint8_t const* file, size_t size,
                   uint32_t seed);

}  // namespace fuzzing
