/*
 * Builds the ALSA back end's error texts from snd_strerror and writes log lines at error or info
 * severity with an empty category; throwAlsaCallFailed turns a call's text into an IOException.
 */
#include "AlsaErrors.h"

#include "base/core/IOException.h"
#include "base/core/Log.h"
#include "base/core/StringBuilder.h"

#include <alsa/asoundlib.h>

namespace zul::preferences {

using base::core::String;
using base::core::StringBuilder;

String alsaErrorText(String const& what, int code) {
    // For example, what "snd_ctl_open()" gives "ALSA: error: snd_ctl_open(): " followed by the
    // library's text for the code.
    return StringBuilder() + "ALSA: " + "error: " + what + ": " + snd_strerror(code);
}

String alsaCallText(char const* call, int code) { return StringBuilder() + "ALSA: " + call + ": " + snd_strerror(code); }

String pcmOpenCallText(String const& path) { return StringBuilder() + "snd_pcm_open" + "(\"" + path + "\")"; }

void throwAlsaCallFailed(char const* call, int code) { throw base::core::IOException(alsaCallText(call, code)); }

void logError(String const& message) { base::core::log(String(), base::core::error, message); }

void logInfo(String const& message) { base::core::log(String(), base::core::info, message); }

}  // namespace zul::preferences
