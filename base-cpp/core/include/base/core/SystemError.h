#pragma once

#include "base/core/String.h"

namespace base::core {

// The system's text for the current errno.
String getSystemError();

}  // namespace base::core
