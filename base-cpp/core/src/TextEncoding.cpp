/*
 * Provides one shared instance of each text encoding and the generic string read and write loops
 * that every encoding inherits, built on each encoding's own encodeChar and decodeChars. The
 * instances are built in place and never destroyed. getOSDefault and getOSAPIDefault return the
 * UTF-8 instance, getUTF16 returns the little-endian one, and getStringEncoding returns UTF-32
 * little-endian. Writing a String encodes it Char by Char, while writing C text first decodes it
 * as UTF-8 from a memory stream. Reading decodes until maxChars Chars are kept or the stream
 * throws EOSException, which ends the text normally; -1 means no limit, and 0 or any value below
 * -1 yields an empty String.
 */
#include "base/core/TextEncoding.h"

#include "base/core/EOSException.h"
#include "base/core/InputStream.h"
#include "base/core/MemoryInputStream.h"
#include "base/core/OutputStream.h"
#include "base/core/SingleByteEncodings.h"
#include "base/core/String.h"
#include "base/core/StringBuilder.h"
#include "base/core/UTF16Encoding.h"
#include "base/core/UTF32Encoding.h"
#include "base/core/UTF8Encoding.h"

#include <cstring>

namespace base::core {

namespace {

// Holds an encoding that is constant-initialised and never destroyed: threads may still use the
// instances while the process exits.
template <class Encoding>
union Immortal {
    // Because the union's destructor is empty, value's own destructor is never called, so the
    // object stays usable through static destruction.
    Encoding value;
    // Forwards the constructor arguments unchanged, such as EndianMode::BIG for gUTF16BE.
    template <class... Args>
    constexpr explicit Immortal(Args... args) : value(args...) {}
    ~Immortal() {}
};

Immortal<ASCIIEncoding> const gASCII;
Immortal<SafeASCIIEncoding> const gSafeASCII;
Immortal<ExtendedASCIIEncoding> const gExtendedASCII;
Immortal<UTF8Encoding> const gUTF8;
Immortal<Latin1Encoding> const gLatin1;
Immortal<UTF16Encoding> const gUTF16LE(EndianMode::LITTLE);
Immortal<UTF16Encoding> const gUTF16BE(EndianMode::BIG);
Immortal<UTF32Encoding> const gUTF32LE(EndianMode::LITTLE);
Immortal<UTF32Encoding> const gUTF32BE(EndianMode::BIG);

// -1 is the only value meaning no limit, and 0 and every value below -1 mean read nothing: a
// maxChars of -5 returns an empty String without touching the stream.
bool isUnlimited(int maxChars) { return maxChars == -1; }
bool readsNothing(int maxChars) { return maxChars == 0 || maxChars < -1; }

}  // namespace

TextEncoding const* TextEncoding::getASCII() { return &gASCII.value; }
TextEncoding const* TextEncoding::getSafeASCII() { return &gSafeASCII.value; }
TextEncoding const* TextEncoding::getExtendedASCII() { return &gExtendedASCII.value; }
TextEncoding const* TextEncoding::getUTF8() { return &gUTF8.value; }
TextEncoding const* TextEncoding::getOSDefault() { return &gUTF8.value; }
TextEncoding const* TextEncoding::getOSAPIDefault() { return &gUTF8.value; }
TextEncoding const* TextEncoding::getLatin1() { return &gLatin1.value; }
TextEncoding const* TextEncoding::getUTF16() { return &gUTF16LE.value; }
TextEncoding const* TextEncoding::getUTF16LE() { return &gUTF16LE.value; }
TextEncoding const* TextEncoding::getUTF16BE() { return &gUTF16BE.value; }
TextEncoding const* TextEncoding::getUTF32LE() { return &gUTF32LE.value; }
TextEncoding const* TextEncoding::getUTF32BE() { return &gUTF32BE.value; }
TextEncoding const* TextEncoding::getStringEncoding() { return &gUTF32LE.value; }

// Counts 16-bit units up to the first zero unit, leaving that unit out. The text must end in a
// zero unit, so units 0x61 0x62 0 give 4 bytes.
int64_t TextEncoding::utf16ByteLen(void const* text) {
    auto const* units = static_cast<uint16_t const*>(text);
    int64_t n = 0;
    while (units[n] != 0)
        ++n;
    return 2 * n;
}

// Counts the same way in 32-bit units: three units before the zero give 12 bytes.
int64_t TextEncoding::utf32ByteLen(void const* text) {
    auto const* units = static_cast<uint32_t const*>(text);
    int64_t n = 0;
    while (units[n] != 0)
        ++n;
    return 4 * n;
}

void TextEncoding::writeString(String const& text, OutputStream* out) const {
    // Each Char goes to the subclass's encodeChar, so the bytes that come out depend on which
    // encoding this is.
    for (unsigned long i = 0, n = text.getLength(); i < n; ++i)
        encodeChar(text[i], out);
}

void TextEncoding::writeString(char const* utf8Text, OutputStream* out) const {
    uint64_t const length = std::strlen(utf8Text);
    // The loop runs until the stream's position reaches strlen. A decode that returns two Chars
    // (extraCount 1) has both re-encoded in this encoding, in order.
    MemoryInputStream in(reinterpret_cast<unsigned char const*>(utf8Text), length, TextEncoding::getUTF8());
    in.take();  // a stack stream: no release may free it
    while (in.getPosition() != length) {
        DecodedChars const d = in.decodeChars(in.getTextEncoding());
        encodeChar(d.first, out);
        if (d.extraCount == 1)
            encodeChar(d.second, out);
    }
}

String TextEncoding::readString(InputStream* in, int maxChars) const {
    if (readsNothing(maxChars))
        return String();
    // Chars are collected in a 4096-Char stack block, and the builder receives them one whole
    // block at a time. For example, 10000 Chars make two full appends here, and the last 1808 are
    // appended after the loop.
    StringBuilder builder;
    constexpr int BLOCK_SIZE = 4096;
    Char block[BLOCK_SIZE];
    int inBlock = 0;
    int64_t stored = 0;
    auto store = [&](Char c) {
        block[inBlock++] = c;
        ++stored;
        if (inBlock == BLOCK_SIZE) {
            builder.append(block, inBlock);
            inBlock = 0;
        }
    };
    try {
        while (isUnlimited(maxChars) || stored < maxChars) {
            DecodedChars const d = decodeChars(in);
            // A decoded NUL is dropped and does not count toward maxChars, so reading simply goes
            // on.
            if (d.first == 0)
                continue;
            store(d.first);
            // The second Char is kept only if it is non-zero and the limit still has room. With
            // maxChars 1, a decode that yields two Chars keeps only the first, and the second is
            // not read again.
            if (d.extraCount == 1 && d.second != 0 && (isUnlimited(maxChars) || stored < maxChars))
                store(d.second);
        }
    } catch (EOSException const&) {
        // the normal end of the text
    }
    // Appends the partly filled block, which also happens after EOSException ended the loop.
    builder.append(block, inBlock);
    return String(builder);
}

// Stops at the terminator or at a NUL and stores neither. The terminator has still been taken from
// the stream. Unlike readString, the limit is checked against the builder's length.
String TextEncoding::readStringUptoChar(InputStream* in, Char terminator, int maxChars) const {
    if (readsNothing(maxChars))
        return String();
    StringBuilder builder;
    // The cast to unsigned is only reached for -1, which is handled first, or for a positive
    // maxChars, because every other negative value returned earlier.
    auto belowLimit = [&] { return isUnlimited(maxChars) || builder.getLength() < unsigned(maxChars); };
    try {
        while (belowLimit()) {
            DecodedChars const d = decodeChars(in);
            if (d.first == terminator || d.first == 0)
                break;
            builder.append(d.first);
            // The second Char of a pair meets the same stops, so a terminator in second place ends
            // the text after the first Char.
            if (d.extraCount == 1 && belowLimit()) {
                if (d.second == terminator || d.second == 0)
                    break;
                builder.append(d.second);
            }
        }
    } catch (EOSException const&) {
        // the end of the stream ends the text
    }
    return String(builder);
}

}  // namespace base::core
