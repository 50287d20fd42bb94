/*
 * Declares a UTF-32 text encoding whose byte order is chosen when it is constructed; every
 * character takes exactly four bytes, so the minimum and maximum sizes per character are both 4.
 */
#pragma once

#include "base/core/EndianMode.h"
#include "base/core/TextEncoding.h"

namespace base::core {

// UTF-32 in a fixed byte order; values are passed through unchanged.
class UTF32Encoding : public TextEncoding {
public:
    // Being constexpr, an instance for either byte order can be built as a compile-time constant.
    constexpr explicit UTF32Encoding(EndianMode byteOrder) : mByteOrder(byteOrder) {}
    ~UTF32Encoding() override;
    void encodeChar(Char c, OutputStream* out) const override;
    DecodedChars decodeChars(InputStream* in) const override;
    int getMinBytesPerChar() const override { return 4; }
    int getMaxBytesPerChar() const override { return 4; }
    int64_t getByteLength(void const* text) const override;
    EndianMode getByteOrder() const { return mByteOrder; }

private:
    EndianMode mByteOrder;
};

}  // namespace base::core
