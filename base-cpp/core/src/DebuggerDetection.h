#pragma once

namespace base::core {

// Whether the status file (normally /proc/self/status) names a tracer other than 0 on its first
// "TracerPid:" line; false when the file cannot be read or has no such line.
bool tracerPidIsSet(char const* statusPath);

}  // namespace base::core
