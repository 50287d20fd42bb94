#pragma once

#include "base/core/EndianMode.h"
#include "base/core/TextEncoding.h"

namespace base::core {

// UTF-16 in a fixed byte order; unpaired surrogates are passed through, never dropped.
class UTF16Encoding : public TextEncoding {
public:
    constexpr explicit UTF16Encoding(EndianMode byteOrder) : mByteOrder(byteOrder) {}
    ~UTF16Encoding() override;
    void encodeChar(Char c, OutputStream* out) const override;
    DecodedChars decodeChars(InputStream* in) const override;
    int getMinBytesPerChar() const override { return 2; }
    int getMaxBytesPerChar() const override { return 2; }
    int64_t getByteLength(void const* text) const override;
    EndianMode getByteOrder() const { return mByteOrder; }

private:
    EndianMode mByteOrder;
};

}  // namespace base::core
