/*
 * Four single-byte text encodings, each turning one Char into one byte and one byte into one Char.
 * They differ at the edges. ASCII throws on values of 0x80 and above, and SafeASCII turns them
 * into '?'. ExtendedASCII throws on encoding Chars above 0xFF, and Latin1 turns them into '?'. The
 * last two decode every byte as the Char of the same value. Byte lengths stop at the first zero
 * byte.
 */
#include "base/core/SingleByteEncodings.h"

#include "base/core/InputStream.h"
#include "base/core/OutputStream.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncodingException.h"

#include <cstring>

namespace base::core {

namespace {

[[noreturn]] void throwNotEncodable(Char c, char const* format) {
    throw TextEncodingException(StringBuilder() + "Character '" + c + "' cannot be encoded in " + format + " format");
}

// The length is measured as strlen does, so a zero byte always ends the text in all four
// encodings.
int64_t byteLength(void const* text) { return int64_t(std::strlen(static_cast<char const*>(text))); }

// Every single-byte decoder yields one Char, with the same zero second Char and zero third field.
DecodedChars one(uint32_t c) { return DecodedChars{Char(c), Char(0), 0}; }

}  // namespace

ASCIIEncoding::~ASCIIEncoding() = default;
SafeASCIIEncoding::~SafeASCIIEncoding() = default;
ExtendedASCIIEncoding::~ExtendedASCIIEncoding() = default;
Latin1Encoding::~Latin1Encoding() = default;

void ASCIIEncoding::encodeChar(Char c, OutputStream* out) const {
    if (c >= 0x80)
        throwNotEncodable(c, "ASCII");
    out->writeByte(uint8_t(c));
}

// Unlike SafeASCII, a byte such as 0xE9 is an error here, and its value is shown in radix 16.
DecodedChars ASCIIEncoding::decodeChars(InputStream* in) const {
    uint8_t const b = in->readByte();
    if (b >= 0x80)
        throw TextDecodingException(StringBuilder().append("Invalid ASCII byte: ").append(unsigned(b), 16));
    return one(b);
}

int64_t ASCIIEncoding::getByteLength(void const* text) const { return byteLength(text); }

// Any Char of 0x80 or above, for example 'é' (0xE9), becomes the single byte '?', so encoding
// never fails.
void SafeASCIIEncoding::encodeChar(Char c, OutputStream* out) const { out->writeByte(c < 0x80 ? uint8_t(c) : uint8_t('?')); }

DecodedChars SafeASCIIEncoding::decodeChars(InputStream* in) const {
    uint8_t const b = in->readByte();
    return one(b < 0x80 ? b : '?');
}

int64_t SafeASCIIEncoding::getByteLength(void const* text) const { return byteLength(text); }

void ExtendedASCIIEncoding::encodeChar(Char c, OutputStream* out) const {
    if (c >= 0x100)
        throwNotEncodable(c, "Extended ASCII");
    out->writeByte(uint8_t(c));
}

// Every byte value 0x00 to 0xFF is accepted and becomes the Char of that same value.
DecodedChars ExtendedASCIIEncoding::decodeChars(InputStream* in) const { return one(in->readByte()); }

int64_t ExtendedASCIIEncoding::getByteLength(void const* text) const { return byteLength(text); }

void Latin1Encoding::encodeChar(Char c, OutputStream* out) const { out->writeByte(c < 0x100 ? uint8_t(c) : uint8_t('?')); }

DecodedChars Latin1Encoding::decodeChars(InputStream* in) const { return one(in->readByte()); }

int64_t Latin1Encoding::getByteLength(void const* text) const { return byteLength(text); }

}  // namespace base::core
