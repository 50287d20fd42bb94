#pragma once

#include "base/core/String.h"

namespace base::core {

// Appends one record to the file named by VEXMAR_CPP_ASSERTS_FILE (opened on first use, never
// retried after a failure). True when the failure is settled by that: recorded, and no debugger
// attached.
bool writeFailingAssertion(String const& condition, String const& message, char const* file, int line);

}  // namespace base::core
