// Any text through the number parsers of String: a value or NumberFormatException, nothing else.

#include "base/core/NumberFormatException.h"
#include "base/core/String.h"
#include "base/core/TextEncoding.h"

#include <cstdint>
#include <cstdlib>

using namespace base::core;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    int const radix = 2 + data[0] % 35;
    String const text(data + 1, int(size - 1), TextEncoding::getLatin1());
    bool anyParsed = false;
    try {
        int32_t const value = text.asInt32(radix);
        anyParsed = true;
        // The 64-bit form wraps the same digits, so its low 32 bits agree.
        if (int32_t(text.asInt64(radix)) != value)
            std::abort();
    } catch (NumberFormatException const& e) {
        if (e.getText() != text)
            std::abort();
    }
    try {
        (void)text.asUInt32(radix);
        (void)text.asUInt64(radix);
        if (!anyParsed)
            std::abort();  // what the signed parser refuses, the unsigned one must refuse too
    } catch (NumberFormatException const&) {
    }
    (void)text.asDouble();
    (void)text.asFloat();
    return 0;
}
