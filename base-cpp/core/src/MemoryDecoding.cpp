/*
 * Decodes a byte range into Chars. For UTF-8 and UTF-16 it reads straight from memory through a
 * MemorySource. For any encoding it can instead go one step at a time through a MemoryInputStream.
 * Both paths stop at the first decoded Char 0, and codec exceptions propagate. decodeFromMemory
 * returns false for encodings without a fast path, so the caller can fall back to
 * decodeThroughStream.
 */
#include "MemoryDecoding.h"

#include "base/core/MemoryInputStream.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextEncoding.h"
#include "MemorySource.h"
#include "UnicodeCodec.h"

namespace base::core {

namespace {

bool decodeUtf8Fast(unicode::MemorySource& in, Char* out, uint64_t& produced) {
    while (!in.atEnd()) {
        uint8_t const b = *in.pos;
        // Non-zero ASCII bytes are copied without a codec call. A zero byte or any byte from 0x80
        // up goes through decodeUtf8, so a zero byte decoded to Char 0 ends the loop there.
        if (b != 0 && b < 0x80) {  // the common case: a run of ASCII
            out[produced++] = Char(b);
            ++in.pos;
            continue;
        }
        DecodedChars const d = unicode::decodeUtf8(in);
        if (d.first == 0)
            break;
        out[produced++] = d.first;
    }
    return true;
}

bool decodeUtf16Fast(unicode::MemorySource& in, EndianMode order, Char* out, uint64_t& produced) {
    while (!in.atEnd()) {
        DecodedChars const d = unicode::decodeUtf16(in, order);
        if (d.first == 0)
            break;
        out[produced++] = d.first;
        // A non-zero extraCount means this step gave a second Char (the second half of a pair). It
        // is stored unless it is 0, which ends decoding just as a first Char of 0 does.
        if (d.extraCount != 0) {
            if (d.second == 0)
                break;
            out[produced++] = d.second;
        }
    }
    return true;
}

}  // namespace

bool decodeFromMemory(void const* bytes, uint64_t byteCount, TextEncoding const* encoding, Char* out,
                      uint64_t& produced) {
    auto const* begin = static_cast<unsigned char const*>(bytes);
    unicode::MemorySource in{begin, begin + byteCount};
    // Encodings are compared by pointer against the shared instances, so only those exact objects
    // take a fast path.
    if (encoding == TextEncoding::getUTF8())
        return decodeUtf8Fast(in, out, produced);
    if (encoding == TextEncoding::getUTF16LE())
        return decodeUtf16Fast(in, EndianMode::LITTLE, out, produced);
    if (encoding == TextEncoding::getUTF16BE())
        return decodeUtf16Fast(in, EndianMode::BIG, out, produced);
    return false;
}

void decodeThroughStream(void const* bytes, uint64_t byteCount, TextEncoding const* encoding, StringBuilder& builder) {
    MemoryInputStream in(static_cast<unsigned char const*>(bytes), byteCount, encoding);
    in.take();  // a stack stream: an encoding that holds it in a SmartPtr must not free it
    // Each decodeChars call advances the stream position, so the loop ends once every byte has
    // been consumed.
    while (in.getPosition() != byteCount) {
        DecodedChars const d = in.decodeChars(encoding);
        if (d.first == 0)
            return;
        builder.append(d.first);
        if (d.extraCount != 0) {
            if (d.second == 0)
                return;
            builder.append(d.second);
        }
    }
}

}  // namespace base::core
