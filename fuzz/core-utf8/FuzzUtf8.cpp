// Any bytes through the UTF-8 String constructors: no crash, no out-of-bounds read, and the fast
// path over memory gives exactly what decoding step by step through a memory stream gives.

#include "base/core/EOSException.h"
#include "base/core/MemoryInputStream.h"
#include "base/core/String.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace base::core;

namespace {

std::u32string errorText(Exception const& e) {
    std::string const message = e.getMessage().getStdString();
    return U"!" + std::u32string(message.begin(), message.end());
}

// The text, or "!" and the error.
std::u32string throughStream(uint8_t const* data, size_t size) {
    std::u32string chars;
    MemoryInputStream in(data, size, TextEncoding::getUTF8());
    try {
        while (in.getPosition() != size) {
            DecodedChars const d = in.decodeChars(TextEncoding::getUTF8());
            if (d.first == 0)
                break;
            chars.push_back(char32_t(d.first));
        }
    } catch (Exception const& e) {
        return errorText(e);
    }
    return chars;
}

std::u32string constructed(uint8_t const* data, size_t size) {
    try {
        String const s(reinterpret_cast<char const*>(data), int(size));
        std::u32string chars;
        for (unsigned long i = 0; i < s.getLength(); ++i) {
            if (s[i] > 0x10FFFF)
                std::abort();  // never a value outside Unicode
            chars.push_back(char32_t(s[i]));
        }
        // A decoded text has exactly one UTF-8 form: encoding it again decodes to the same text.
        if (String(s.getStdString()) != s)
            std::abort();
        return chars;
    } catch (Exception const& e) {
        return errorText(e);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    if (constructed(data, size) != throughStream(data, size))
        std::abort();
    std::string const zeroTerminated(reinterpret_cast<char const*>(data), size);
    try {
        String const s(zeroTerminated.c_str());
        (void)s.compareTo(zeroTerminated.c_str());
    } catch (TextDecodingException const&) {
    }
    return 0;
}
