#pragma once

#include "base/core/String.h"

#include <cstdint>

namespace base::core {

// Milliseconds since 1970-01-01 UTC (wall clock).
int64_t currentTimeMillis();
int64_t monotonicTimeMillis();
// The monotonic clock in nanoseconds; the argument has no effect.
int64_t getHighResolutionClockTimeNanos(bool precise);
int64_t getTimeMicrosSinceApplicationStart();
// "[hours:minutes:seconds.milliseconds]", no number padded.
String getTimeMicrosSinceApplicationStartFormatted();

}  // namespace base::core
