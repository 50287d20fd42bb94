#pragma once

#include "base/core/Char.h"
#include "base/core/EndianMode.h"

#include <cstdint>

namespace base::core {

class InputStream;
class OutputStream;
class String;

// What one decoding step yields: one Char, or two when a UTF-16 high surrogate is followed by a
// unit that is no low surrogate (so that unit is not lost).
struct DecodedChars {
    Char first;
    Char second;
    uint8_t extraCount;  // 1 when second is valid too
};

// Converts between Chars and bytes on a stream. Nine shared immutable instances exist; they are
// never destroyed, so threads may use them while the process exits.
class TextEncoding {
public:
    virtual ~TextEncoding() = default;

    virtual void encodeChar(Char c, OutputStream* out) const = 0;
    virtual void writeString(String const& text, OutputStream* out) const;
    // utf8Text is UTF-8 whatever this encoding is; it is re-encoded in this encoding.
    virtual void writeString(char const* utf8Text, OutputStream* out) const;
    virtual DecodedChars decodeChars(InputStream* in) const = 0;
    // maxChars -1: no limit; 0 or below -1: nothing is read.
    virtual String readString(InputStream* in, int maxChars) const;
    virtual String readStringUptoChar(InputStream* in, Char terminator, int maxChars) const;
    virtual int getMinBytesPerChar() const = 0;
    virtual int getMaxBytesPerChar() const = 0;
    // Bytes of a zero-terminated text in this encoding, the terminator not counted.
    virtual int64_t getByteLength(void const* text) const = 0;

    static int64_t utf16ByteLen(void const* text);
    static int64_t utf32ByteLen(void const* text);

    static TextEncoding const* getASCII();
    static TextEncoding const* getSafeASCII();
    static TextEncoding const* getExtendedASCII();
    static TextEncoding const* getUTF8();
    static TextEncoding const* getOSDefault();
    static TextEncoding const* getOSAPIDefault();
    static TextEncoding const* getLatin1();
    static TextEncoding const* getUTF16();
    static TextEncoding const* getUTF16LE();
    static TextEncoding const* getUTF16BE();
    static TextEncoding const* getUTF32LE();
    static TextEncoding const* getUTF32BE();
    // The in-memory form of String (UTF-32 little endian).
    static TextEncoding const* getStringEncoding();

protected:
    constexpr TextEncoding() = default;
};

}  // namespace base::core
