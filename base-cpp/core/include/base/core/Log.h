#pragma once

#include "base/core/String.h"

#include <cstdint>

namespace base::core {

// In filtering order: debug ranks below trace.
enum LogSeverity : int32_t { debug = 0, trace = 1, info = 2, warning = 3, error = 4, fatal = 5 };

// "debug" ... "fatal"; "???" for any other value.
char const* severityName(LogSeverity severity);

// One timestamped line on the standard output stream, unless the message is blank or the severity
// is below the level read from the environment variable logLevel at start-up (default info).
// category: an optional tag printed inside the brackets.
void log(String const& category, LogSeverity severity, String const& message);

// An info line prefixed with the time since the library was loaded.
void logWithProcessTime(String const& message);

}  // namespace base::core
