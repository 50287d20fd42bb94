/*
 * Turns system and environment text into String and handles text that String's own decoding
 * rejects with TextDecodingException. In that case systemText decodes the bytes again as Latin-1,
 * and getSettingEnvVar writes a warning to the error stream, clears found and returns an empty
 * String.
 */
#include "SystemText.h"

#include "base/core/Environment.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncoding.h"

#include <cstring>

namespace base::core {

String systemText(char const* text) {
    try {
        return String(text);
    } catch (TextDecodingException const&) {
        // Latin-1 gives one Char per byte, so this decoding accepts any bytes.
        return String(text, static_cast<int>(std::strlen(text)), TextEncoding::getLatin1());
    }
}

String getSettingEnvVar(char const* name, bool* found) {
    try {
        return getEnvVar(String(name), found);
    } catch (TextDecodingException const&) {
        if (found)
            *found = false;
        getError()->writeLine(StringBuilder() + "Ignoring environment variable " + name
                              + ": its value is not valid UTF-8");
        return String();
    }
}

}  // namespace base::core
