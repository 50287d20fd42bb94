#pragma once

#include "base/core/TextEncoding.h"

namespace base::core {

// Seven-bit ASCII; bytes and Chars of 0x80 or above are errors.
class ASCIIEncoding : public TextEncoding {
public:
    constexpr ASCIIEncoding() = default;
    ~ASCIIEncoding() override;
    void encodeChar(Char c, OutputStream* out) const override;
    DecodedChars decodeChars(InputStream* in) const override;
    int getMinBytesPerChar() const override { return 1; }
    int getMaxBytesPerChar() const override { return 1; }
    int64_t getByteLength(void const* text) const override;
};

// Seven-bit ASCII that turns everything else into '?' both ways.
class SafeASCIIEncoding : public TextEncoding {
public:
    constexpr SafeASCIIEncoding() = default;
    ~SafeASCIIEncoding() override;
    void encodeChar(Char c, OutputStream* out) const override;
    DecodedChars decodeChars(InputStream* in) const override;
    int getMinBytesPerChar() const override { return 1; }
    int getMaxBytesPerChar() const override { return 1; }
    int64_t getByteLength(void const* text) const override;
};

// One byte per Char 0x00-0xFF; a Char above 0xFF is an error.
class ExtendedASCIIEncoding : public TextEncoding {
public:
    constexpr ExtendedASCIIEncoding() = default;
    ~ExtendedASCIIEncoding() override;
    void encodeChar(Char c, OutputStream* out) const override;
    DecodedChars decodeChars(InputStream* in) const override;
    int getMinBytesPerChar() const override { return 1; }
    int getMaxBytesPerChar() const override { return 1; }
    int64_t getByteLength(void const* text) const override;
};

// One byte per Char 0x00-0xFF; a Char above 0xFF is written as '?'.
class Latin1Encoding : public TextEncoding {
public:
    constexpr Latin1Encoding() = default;
    ~Latin1Encoding() override;
    void encodeChar(Char c, OutputStream* out) const override;
    DecodedChars decodeChars(InputStream* in) const override;
    int getMinBytesPerChar() const override { return 1; }
    // Reported as 4, although every Char is written as one byte.
    int getMaxBytesPerChar() const override { return 4; }
    int64_t getByteLength(void const* text) const override;
};

}  // namespace base::core
