#pragma once

#include "base/core/Char.h"
#include "base/core/EndianMode.h"
#include "base/core/RefCountable.h"
#include "base/core/String.h"
#include "base/core/TextEncoding.h"

#include <cstdint>

namespace base::core {

// The byte-reading interface. Shared by reference count; the slot order of the operations is
// shared with plug-ins that bind the core from their host, so it must not change. Host byte order
// is little endian: the Native reads equal the LE reads.
class InputStream : public RefCountable {
public:
    ~InputStream() override = default;

    virtual EndianMode getEndianMode() const = 0;
    virtual uint8_t readByte() = 0;
    // Reads up to n bytes and returns how many; 0 means the end of the stream.
    virtual uint64_t readBytes(unsigned char* buffer, uint64_t n) = 0;
    // Exactly n bytes, or EOSException.
    virtual void readReqBytes(unsigned char* buffer, uint64_t n) = 0;
    virtual void skipBytes(uint64_t n) = 0;
    virtual uint64_t numBytesAvailable() const = 0;
    virtual bool canGetPosition() = 0;
    virtual uint64_t getPosition() const = 0;
    virtual bool canGetLength() = 0;
    virtual uint64_t getLength() const = 0;
    virtual bool canSeek() = 0;
    virtual void seek(uint64_t position) = 0;
    virtual void close() = 0;

    virtual TextEncoding const* getTextEncoding() const = 0;
    virtual DecodedChars decodeChars(TextEncoding const* encoding) = 0;
    virtual DecodedChars decodeChars() = 0;
    virtual String readStringUptoChar(TextEncoding const* encoding, Char terminator, int maxChars) = 0;
    virtual String readStringUptoChar(Char terminator, int maxChars) = 0;
    virtual String readString(TextEncoding const* encoding, int maxChars) = 0;
    virtual String readString(int maxChars) = 0;
    // The Chars up to a line feed (or 0 Char), which is consumed; a carriage return stays.
    virtual String readLine(TextEncoding const* encoding) = 0;
    virtual String readLine() = 0;
    // A 32-bit header (count in the low 31 bits, bit 31 = UTF-16 form), then ASCII bytes or
    // big-endian UTF-16 units.
    virtual String readBinaryString() = 0;
    virtual bool readBool() = 0;

    virtual int16_t readInt16BE() = 0;
    virtual int16_t readInt16LE() = 0;
    virtual int16_t readInt16Native() = 0;
    virtual int16_t readInt16() = 0;
    virtual int16_t readInt16(EndianMode order) = 0;

    virtual int32_t readInt32BE() = 0;
    virtual int32_t readInt32LE() = 0;
    virtual int32_t readInt32Native() = 0;
    virtual int32_t readInt32() = 0;
    virtual int32_t readInt32(EndianMode order) = 0;

    virtual int64_t readInt64BE() = 0;
    virtual int64_t readInt64LE() = 0;
    virtual int64_t readInt64Native() = 0;
    virtual int64_t readInt64() = 0;
    virtual int64_t readInt64(EndianMode order) = 0;

    virtual float readFloatBE() = 0;
    virtual float readFloatLE() = 0;
    virtual float readFloatNative() = 0;
    virtual float readFloat() = 0;
    virtual float readFloat(EndianMode order) = 0;

    virtual double readDoubleBE() = 0;
    virtual double readDoubleLE() = 0;
    virtual double readDoubleNative() = 0;
    virtual double readDouble() = 0;
    virtual double readDouble(EndianMode order) = 0;
};

}  // namespace base::core
