// Any units through the UTF-16 String constructors (both byte orders): no crash, the fast path
// agrees with decoding through a memory stream, and writing the text back gives the same text.

#include "base/core/Exception.h"
#include "base/core/MemoryInputStream.h"
#include "base/core/String.h"
#include "base/core/TextEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace base::core;

namespace {

// Decodes the bytes one step at a time through a memory stream, so the result can be compared with
// what the String constructor gives for the same bytes.
std::u32string throughStream(uint8_t const* data, size_t size, TextEncoding const* encoding) {
    std::u32string chars;
    MemoryInputStream in(data, size, encoding);
    try {
        // A decoded zero ends the text early, before the remaining bytes are read.
        while (in.getPosition() != size) {
            DecodedChars const d = in.decodeChars(encoding);
            if (d.first == 0)
                break;
            chars.push_back(char32_t(d.first));
            // When extraCount is set, the same step also yields d.second; a zero there ends the
            // text too.
            if (d.extraCount) {
                if (d.second == 0)
                    break;
                chars.push_back(char32_t(d.second));
            }
        }
    } catch (Exception const&) {
        // "!" stands for any failure, so both paths must fail together; the messages are not
        // compared.
        return U"!";
    }
    return chars;
}

std::u32string constructed(uint8_t const* data, size_t size, TextEncoding const* encoding) {
    std::u32string chars;
    try {
        String const s(data, int(size), encoding);
        for (unsigned long i = 0; i < s.getLength(); ++i)
            chars.push_back(char32_t(s[i]));
        // Writes the text back out in the same byte order and decodes it again; back.size() * 2 is
        // the byte count of those units.
        std::u16string const back = encoding == TextEncoding::getUTF16LE() ? s.getUTF16LEString() : s.getUTF16BEString();
        if (String(back.data(), int(back.size() * 2), encoding) != s)
            std::abort();
    } catch (Exception const&) {
        return U"!";
    }
    return chars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    for (TextEncoding const* encoding : {TextEncoding::getUTF16LE(), TextEncoding::getUTF16BE()})
        if (constructed(data, size, encoding) != throughStream(data, size, encoding))
            std::abort();
    // Packs byte pairs little-endian and drops an odd trailing byte; the one extra unit stays zero
    // and ends the array for the zero-terminated constructor. For example, 5 bytes give 3 units:
    // two filled and one zero.
    std::vector<unsigned short> units(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2)
        units[i / 2] = static_cast<unsigned short>(data[i] | data[i + 1] << 8);
    String const zeroTerminated(units.data());
    String const counted(units.data(), int(size / 2));
    if (zeroTerminated != counted)
        std::abort();
    return 0;
}
