/*
 * The base output stream. Every write ends in writeBytes, and writeByte defaults to it too, so a
 * subclass can supply just writeBytes. Text is encoded by a TextEncoding, which is UTF-8 when the
 * constructor gets null. Integers are byte-swapped as the EndianMode requires, and floats and
 * doubles are written as the integers holding their bit patterns. The order given at construction
 * applies whenever none is passed. flush and close do nothing here.
 */
#include "base/core/OutputStream.h"

#include "base/core/Assertions.h"
#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"
#include "UnicodeCodec.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace base::core {

namespace {

// The high bit of a binary string's length word marks UTF-16 content.
constexpr uint32_t BINARY_STRING_UTF16_FLAG = 0x80000000u;
// The largest count that leaves the flag bit clear, so a length can never be read as the flag.
constexpr uint64_t BINARY_STRING_MAX_COUNT = 0x7FFFFFFFu;

template <class Bits, class T>
Bits toBits(T value) {
    static_assert(sizeof(Bits) == sizeof(T));
    Bits bits;
    // memcpy copies the exact bit pattern without converting the value.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

[[noreturn]] void unknownEndianMode() { abort("Illegal state: Unknown endian mode", __FILE__, __LINE__); }

}  // namespace

OutputStream::OutputStream(TextEncoding const* encoding, EndianMode order)
    : mEncoding(encoding ? encoding : TextEncoding::getUTF8()), mEndianMode(order) {}

OutputStream::~OutputStream() = default;

EndianMode OutputStream::getEndianMode() const { return mEndianMode; }

void OutputStream::writeByte(uint8_t b) { writeBytes(&b, 1); }

TextEncoding const* OutputStream::getTextEncoding() const { return mEncoding; }

// The encoding is dereferenced without a check, so callers of the explicit-encoding forms must
// pass a non-null one.
void OutputStream::writeString(String const& text, TextEncoding const* encoding) { encoding->writeString(text, this); }

void OutputStream::writeString(String const& text) { writeString(text, getTextEncoding()); }

// Char by Char through the encoding onto this stream, as the String form does: on a target that
// fails part-way, every byte that fitted before the failure stays written.
void OutputStream::writeString(StringBuilder const& text, TextEncoding const* encoding) {
    Char const* const chars = text.getConstBuffer();
    for (unsigned long i = 0, n = text.getLength(); i < n; ++i)
        encoding->encodeChar(chars[i], this);
}

void OutputStream::writeString(StringBuilder const& text) { writeString(text, getTextEncoding()); }

void OutputStream::writeString(char const* utf8Text, TextEncoding const* encoding) {
    encoding->writeString(utf8Text, this);
}

void OutputStream::writeString(char const* utf8Text) { writeString(utf8Text, getTextEncoding()); }

void OutputStream::writeChar(Char c, TextEncoding const* encoding) { encoding->encodeChar(c, this); }

void OutputStream::writeChar(Char c) { writeChar(c, getTextEncoding()); }

void OutputStream::writeLine(String const& text, TextEncoding const* encoding) {
    writeString(text, encoding);
    // The line feed goes through the same encoding as the text, so a UTF-16 line ends in a
    // two-byte line feed.
    writeChar(Char(0x0A), encoding);
}

void OutputStream::writeLine(String const& text) { writeLine(text, getTextEncoding()); }

void OutputStream::writeLine(StringBuilder const& text, TextEncoding const* encoding) {
    writeString(text, encoding);
    writeChar(Char(0x0A), encoding);
}

void OutputStream::writeLine(StringBuilder const& text) { writeLine(text, getTextEncoding()); }

void OutputStream::writeLine(char const* utf8Text, TextEncoding const* encoding) {
    writeString(utf8Text, encoding);
    writeChar(Char(0x0A), encoding);
}

void OutputStream::writeLine(char const* utf8Text) { writeLine(utf8Text, getTextEncoding()); }

void OutputStream::writeLine() { writeChar(Char(0x0A)); }

// Two layouts. ASCII text is written as an int32 character count, then one byte per character. Any
// other text is written as an int32 count of UTF-16 units with the high bit set, then two bytes
// per unit. One non-ASCII character gives count word 0x80000001.
void OutputStream::writeBinaryString(String const& text) {
    if (text.isASCII()) {
        uint64_t const count = text.getLength();
        if (count > BINARY_STRING_MAX_COUNT)
            throw IOException(StringBuilder() + "String too long for a binary string: " + count + " characters");
        // The count uses the stream's own byte order, while the units come in the form
        // getUTF16String returns for UTF-16BE.
        writeInt32(static_cast<int32_t>(count));
        writeString(text, TextEncoding::getASCII());
        return;
    }
    std::u16string const units = text.getUTF16String(TextEncoding::getUTF16BE());
    uint64_t const count = units.size();
    if (count > BINARY_STRING_MAX_COUNT)
        throw IOException(StringBuilder() + "String too long for a binary string: " + count + " UTF-16 units");
    writeInt32(static_cast<int32_t>(static_cast<uint32_t>(count) | BINARY_STRING_UTF16_FLAG));
    writeBytes(units.data(), 2 * count);
}

void OutputStream::writeBool(bool value) { writeByte(value ? 1 : 0); }

// The LE forms write native order unchanged and the BE forms byte-swap it, so the names match the
// bytes only on a little-endian host.
void OutputStream::writeInt16LE(int16_t value) { writeInt16Native(value); }
void OutputStream::writeInt16BE(int16_t value) {
    // On such a host 0x1234 becomes 0x3412, which is written as bytes 12 then 34.
    writeInt16Native(static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(value))));
}
void OutputStream::writeInt16(int16_t value, EndianMode order) {
    // Both known modes return from the switch, so only an unknown mode reaches the abort.
    switch (order) {
    case EndianMode::BIG: return writeInt16BE(value);
    case EndianMode::LITTLE: return writeInt16LE(value);
    }
    unknownEndianMode();
}
void OutputStream::writeInt16Native(int16_t value) { writeBytes(&value, sizeof value); }
void OutputStream::writeInt16(int16_t value) { writeInt16(value, getEndianMode()); }

void OutputStream::writeInt32LE(int32_t value) { writeInt32Native(value); }
void OutputStream::writeInt32BE(int32_t value) {
    writeInt32Native(static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value))));
}
void OutputStream::writeInt32(int32_t value, EndianMode order) {
    switch (order) {
    case EndianMode::BIG: return writeInt32BE(value);
    case EndianMode::LITTLE: return writeInt32LE(value);
    }
    unknownEndianMode();
}
void OutputStream::writeInt32Native(int32_t value) { writeBytes(&value, sizeof value); }
void OutputStream::writeInt32(int32_t value) { writeInt32(value, getEndianMode()); }

void OutputStream::writeInt64Native(int64_t value) { writeBytes(&value, sizeof value); }
void OutputStream::writeInt64BE(int64_t value) {
    writeInt64Native(static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(value))));
}
void OutputStream::writeInt64LE(int64_t value) { writeInt64Native(value); }
void OutputStream::writeInt64(int64_t value, EndianMode order) {
    switch (order) {
    case EndianMode::BIG: return writeInt64BE(value);
    case EndianMode::LITTLE: return writeInt64LE(value);
    }
    unknownEndianMode();
}
void OutputStream::writeInt64(int64_t value) { writeInt64(value, getEndianMode()); }

// Floats and doubles reuse the integer paths, so a double written in big-endian order produces the
// same bytes as its bit pattern written as a big-endian int64.
void OutputStream::writeFloatNative(float value) { writeInt32Native(toBits<int32_t>(value)); }
void OutputStream::writeFloatBE(float value) { writeInt32BE(toBits<int32_t>(value)); }
void OutputStream::writeFloatLE(float value) { writeInt32LE(toBits<int32_t>(value)); }
void OutputStream::writeFloat(float value, EndianMode order) { writeInt32(toBits<int32_t>(value), order); }
void OutputStream::writeFloat(float value) { writeInt32(toBits<int32_t>(value)); }

void OutputStream::writeDoubleNative(double value) { writeInt64Native(toBits<int64_t>(value)); }
void OutputStream::writeDoubleBE(double value) { writeInt64BE(toBits<int64_t>(value)); }
void OutputStream::writeDoubleLE(double value) { writeInt64LE(toBits<int64_t>(value)); }
void OutputStream::writeDouble(double value, EndianMode order) { writeInt64(toBits<int64_t>(value), order); }
void OutputStream::writeDouble(double value) { writeInt64(toBits<int64_t>(value)); }

// No buffering here, so flush and close have nothing to do; subclasses may override them.
void OutputStream::flush() {}

void OutputStream::close() {}

}  // namespace base::core
