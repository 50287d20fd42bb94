#include "file_notification/FileNames.h"

#include "base/core/Char.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"

#include <cstring>

namespace file_notification {

using base::core::String;
using base::core::StringBuilder;
using base::core::TextDecodingException;

namespace {

constexpr unsigned MAX_UTF8_SEQUENCE = 4;
// Starts no character in UTF-8. The core's decoder takes C0 80 as U+0000 (modified UTF-8), which
// would end the text there and report another name.
constexpr unsigned char OVERLONG_ZERO_LEAD = 0xC0;

// Appends the character whose UTF-8 form starts the bytes; its length, or 0 when they start with
// no valid form. The core's decoder judges each candidate length, so both agree on what is valid.
size_t appendFirstCharacter(StringBuilder& text, char const* bytes, size_t available) {
    if (static_cast<unsigned char>(bytes[0]) == OVERLONG_ZERO_LEAD)
        return 0;
    for (size_t length = 1; length <= MAX_UTF8_SEQUENCE && length <= available; ++length) {
        try {
            text.append(bytes, static_cast<int>(length));
            return length;
        } catch (TextDecodingException const&) {
        }
    }
    return 0;
}

}  // namespace

String textOfNativeName(char const* bytes, size_t length) {
    if (length == 0)
        return String();
    if (!std::memchr(bytes, OVERLONG_ZERO_LEAD, length)) {
        try {
            return String(bytes, static_cast<int>(length));
        } catch (TextDecodingException const&) {
        }
    }
    StringBuilder text;
    for (size_t offset = 0; offset < length;) {
        size_t const used = appendFirstCharacter(text, bytes + offset, length - offset);
        if (used == 0) {
            text.append(base::core::Char(0xFFFD));
            offset += 1;
        } else {
            offset += used;
        }
    }
    return String(text);
}

String textOfNativeName(std::string const& bytes) { return textOfNativeName(bytes.data(), bytes.size()); }

}  // namespace file_notification
