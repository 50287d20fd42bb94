#pragma once

// An assertion site whose texts and location are given explicitly, for the checks whose report
// names a fixed function, file and line.

#include "base/core/Assertions.h"
#include "base/core/String.h"

namespace base::core {

inline void assertAt(bool condition, bool& siteIgnored, char const* conditionText, char const* message,
                     char const* function, char const* file, int line) {
    if (!ARE_ASSERTIONS_ENABLED || siteIgnored || condition)
        return;
    String const conditionString(conditionText);
    String const messageString(message);
    if (assertionFailed(conditionString, messageString, function, file, line, &siteIgnored)) {
        __asm__ volatile("int3");
        doNothing();
    }
    if (siteIgnored)
        assertionIgnored(conditionString, messageString, function, file, line);
}

}  // namespace base::core
