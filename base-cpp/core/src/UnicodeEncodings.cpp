/*
 * Connects the UTF-8 and UTF-16 encodings to the templated codec through stream adapters, so that
 * stream-based encoding and decoding run the shared algorithm. UTF-32 bypasses the codec: it
 * writes and reads each Char as one 32-bit integer in the encoding's byte order, with no range
 * check. getByteLength uses strlen for UTF-8 and counts up to a zero unit for the other two.
 */
#include "base/core/UTF16Encoding.h"
#include "base/core/UTF32Encoding.h"
#include "base/core/UTF8Encoding.h"

#include "base/core/InputStream.h"
#include "base/core/OutputStream.h"
#include "StreamCodecAdapters.h"
#include "UnicodeCodec.h"

#include <cstring>

namespace base::core {

namespace unicode {

// The codec's decoding errors reach callers as TextDecodingException with one of these two
// messages.
void throwInvalidUtf8() { throw TextDecodingException("Invalid UTF8 encoding"); }
void throwUnexpectedEnd() { throw TextDecodingException("Unexpected end of string"); }

}  // namespace unicode

UTF8Encoding::~UTF8Encoding() = default;
UTF16Encoding::~UTF16Encoding() = default;
UTF32Encoding::~UTF32Encoding() = default;

void UTF8Encoding::encodeChar(Char c, OutputStream* out) const {
    unicode::StreamSink sink{out};
    unicode::encodeUtf8(c, sink);
}

DecodedChars UTF8Encoding::decodeChars(InputStream* in) const {
    unicode::StreamSource source{in};
    return unicode::decodeUtf8(source);
}

int64_t UTF8Encoding::getByteLength(void const* text) const { return int64_t(std::strlen(static_cast<char const*>(text))); }

void UTF16Encoding::encodeChar(Char c, OutputStream* out) const {
    unicode::StreamSink sink{out};
    unicode::encodeUtf16(c, mByteOrder, sink);
}

DecodedChars UTF16Encoding::decodeChars(InputStream* in) const {
    unicode::StreamSource source{in};
    return unicode::decodeUtf16(source, mByteOrder);
}

int64_t UTF16Encoding::getByteLength(void const* text) const { return utf16ByteLen(text); }

// Any 32-bit value is written as it is, surrogates and values above 0x10FFFF included.
void UTF32Encoding::encodeChar(Char c, OutputStream* out) const { out->writeInt32(int32_t(uint32_t(c)), mByteOrder); }

DecodedChars UTF32Encoding::decodeChars(InputStream* in) const {
    return DecodedChars{Char(uint32_t(in->readInt32(mByteOrder))), Char(0), 0};
}

int64_t UTF32Encoding::getByteLength(void const* text) const { return utf32ByteLen(text); }

}  // namespace base::core
