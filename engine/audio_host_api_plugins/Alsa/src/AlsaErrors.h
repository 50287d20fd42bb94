#pragma once

#include "base/core/String.h"

namespace zul::preferences {

// "ALSA: error: " + what + ": " + the library's text for code.
base::core::String alsaErrorText(base::core::String const& what, int code);
// "ALSA: " + call + ": " + the library's text for code.
base::core::String alsaCallText(char const* call, int code);
// The failed call snd_pcm_open("path").
base::core::String pcmOpenCallText(base::core::String const& path);

[[noreturn]] void throwAlsaCallFailed(char const* call, int code);

// One line at severity error or info, with the empty category every back-end line has.
void logError(base::core::String const& message);
void logInfo(base::core::String const& message);

}  // namespace zul::preferences
