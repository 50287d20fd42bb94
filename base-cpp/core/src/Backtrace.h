#pragma once

#include "base/core/StringBuilder.h"

namespace base::core {

// Appends the calling thread's stack, one numbered frame per line, with demangled function names
// where the symbol table has them.
void appendBacktrace(StringBuilder& text);

}  // namespace base::core
