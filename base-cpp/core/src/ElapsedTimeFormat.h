#pragma once

#include "base/core/String.h"

#include <cstdint>

namespace base::core {

// "[hours:minutes:seconds.milliseconds]" of a span in nanoseconds, no number padded.
String formatElapsedNanos(uint64_t elapsed);

}  // namespace base::core
