#pragma once

#include "base/core/Assertions.h"
#include "base/core/String.h"

namespace zul::preferences {

// An assertion site of this back-end whose report names a fixed function and line in the
// back-end's source, so that reports read the same whatever the build's file paths are.
inline void assertPurniselSite(bool condition, bool& siteIgnored, char const* conditionText, char const* function,
                               int line) {
    if (!base::core::ARE_ASSERTIONS_ENABLED || siteIgnored || condition)
        return;
    char const* const file = "engine/audio_host_api_plugins/Pulse/src/Purnisel";
    base::core::String const conditionString(conditionText);
    base::core::String const message;
    if (base::core::assertionFailed(conditionString, message, function, file, line, &siteIgnored)) {
        __asm__ volatile("int3");
        base::core::doNothing();
    }
    if (siteIgnored)
        base::core::assertionIgnored(conditionString, message, function, file, line);
}

}  // namespace zul::preferences
