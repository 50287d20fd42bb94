#pragma once

// The UTF-8 and UTF-16 algorithms, written once over any byte source or sink, so that the
// stream-based encodings and the fast paths over memory give identical results by construction.
// A Source provides readByte() (throws EOSException at its end) and readUnit16(EndianMode);
// a Sink provides putByte(uint8_t) and putUnit16(uint16_t, EndianMode).

#include "base/core/Char.h"
#include "base/core/EOSException.h"
#include "base/core/EndianMode.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncoding.h"

#include <cstdint>

namespace base::core::unicode {

[[noreturn]] void throwInvalidUtf8();
[[noreturn]] void throwUnexpectedEnd();

template <class Source>
uint8_t readContinuation(Source& in) {
    try {
        return in.readByte();
    } catch (EOSException const&) {
        throwUnexpectedEnd();
    }
}

inline bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Overlong forms (other than C0 80 for U+0000) and values above 0x10FFFF are refused: a
// decoded text must have exactly one byte form, or "a\xC0\xAFb" could become "a/b".
template <class Source>
DecodedChars decodeUtf8(Source& in) {
    uint8_t const b0 = in.readByte();
    uint32_t c;
    if (b0 < 0x80) {
        c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        uint8_t const b1 = readContinuation(in);
        if (!isContinuation(b1))
            throwInvalidUtf8();
        c = (uint32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
        if (c < 0x80 && !(b0 == 0xC0 && b1 == 0x80))
            throwInvalidUtf8();
    } else if ((b0 & 0xF0) == 0xE0) {
        uint8_t const b1 = readContinuation(in);
        uint8_t const b2 = readContinuation(in);
        if (!isContinuation(b1) || !isContinuation(b2))
            throwInvalidUtf8();
        c = (uint32_t(b0 & 0x0F) << 12) | (uint32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
        if (c < 0x800)
            throwInvalidUtf8();
    } else if ((b0 & 0xF8) == 0xF0) {
        uint8_t const b1 = readContinuation(in);
        uint8_t const b2 = readContinuation(in);
        uint8_t const b3 = readContinuation(in);
        if (!isContinuation(b1) || !isContinuation(b2) || !isContinuation(b3))
            throwInvalidUtf8();
        c = (uint32_t(b0 & 0x07) << 18) | (uint32_t(b1 & 0x3F) << 12) | (uint32_t(b2 & 0x3F) << 6) | (b3 & 0x3F);
        if (c < 0x10000 || c > 0x10FFFF)
            throwInvalidUtf8();
    } else {
        throwInvalidUtf8();
    }
    return DecodedChars{Char(c), Char(0), 0};
}

// Values above 0x10FFFF have no UTF-8 form and are skipped without an error.
template <class Sink>
void encodeUtf8(uint32_t c, Sink& out) {
    if (c <= 0x7F) {
        out.putByte(uint8_t(c));
    } else if (c <= 0x7FF) {
        out.putByte(uint8_t(0xC0 | (c >> 6)));
        out.putByte(uint8_t(0x80 | (c & 0x3F)));
    } else if (c <= 0xFFFF) {
        out.putByte(uint8_t(0xE0 | (c >> 12)));
        out.putByte(uint8_t(0x80 | ((c >> 6) & 0x3F)));
        out.putByte(uint8_t(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.putByte(uint8_t(0xF0 | (c >> 18)));
        out.putByte(uint8_t(0x80 | ((c >> 12) & 0x3F)));
        out.putByte(uint8_t(0x80 | ((c >> 6) & 0x3F)));
        out.putByte(uint8_t(0x80 | (c & 0x3F)));
    }
}

// A high surrogate followed by anything but a low surrogate comes back as two Chars, so the
// second unit is not lost; one at the end of the input comes back alone.
template <class Source>
DecodedChars decodeUtf16(Source& in, EndianMode order) {
    uint16_t const u = in.readUnit16(order);
    if ((u & 0xFC00) != 0xD800)
        return DecodedChars{Char(u), Char(0), 0};
    uint16_t v;
    try {
        v = in.readUnit16(order);
    } catch (EOSException const&) {
        return DecodedChars{Char(u), Char(0), 0};
    }
    if ((v & 0xFC00) == 0xDC00)
        return DecodedChars{Char(0x10000 + ((uint32_t(u & 0x3FF) << 10) | (v & 0x3FF))), Char(0), 0};
    return DecodedChars{Char(u), Char(v), 1};
}

template <class Sink>
void encodeUtf16(uint32_t c, EndianMode order, Sink& out) {
    if (c < 0x10000) {
        out.putUnit16(uint16_t(c), order);
    } else {
        out.putUnit16(uint16_t(((((c >> 10) & 0x7FF) + 0x3FC0) | 0xD800) & 0xFFFF), order);
        out.putUnit16(uint16_t(0xDC00 | (c & 0x3FF)), order);
    }
}

}  // namespace base::core::unicode
