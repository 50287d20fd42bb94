#pragma once

#include "base/core/TextEncoding.h"

namespace base::core {

// UTF-8. Decoding refuses overlong forms (except C0 80 for U+0000) and values above 0x10FFFF, so
// that no byte sequence can turn into a different text, such as a path separator.
class UTF8Encoding : public TextEncoding {
public:
    constexpr UTF8Encoding() = default;
    ~UTF8Encoding() override;
    void encodeChar(Char c, OutputStream* out) const override;
    DecodedChars decodeChars(InputStream* in) const override;
    int getMinBytesPerChar() const override { return 1; }
    int getMaxBytesPerChar() const override { return 4; }
    int64_t getByteLength(void const* text) const override;
};

}  // namespace base::core
