#pragma once

// Text the system hands to the library, read so that it can never make a report or the library's
// own set-up fail.

#include "base/core/String.h"

namespace base::core {

// Error texts, symbol lines, user names: UTF-8, or, where that is not valid UTF-8, its bytes
// taken one by one as Latin-1 so that the text still shows.
String systemText(char const* text);

// An environment variable that configures the library itself: a value that is not valid UTF-8
// counts as unset, with one line on the error stream saying so.
String getSettingEnvVar(char const* name, bool* found);

}  // namespace base::core
