#pragma once

#include "base/core/Char.h"
#include "base/core/EndianMode.h"
#include "base/core/Object.h"
#include "base/core/String.h"
#include "base/core/TextEncoding.h"

#include <cstdint>

namespace base::core {

class StringBuilder;

// The byte-writing interface and base of every output stream. Every operation except writeBytes
// ends in writeBytes, always through the virtual table. The slot order of the operations is
// shared with plug-ins that bind the core from their host, so it must not change (note that the
// Int16/Int32 groups and the Int64/Float/Double groups list their variants in different orders).
class OutputStream : public Object {
public:
    // A null encoding means UTF-8.
    OutputStream(TextEncoding const* encoding, EndianMode order);
    ~OutputStream() override;

    virtual EndianMode getEndianMode() const;
    virtual void writeByte(uint8_t b);
    // Writes all the bytes or throws.
    virtual void writeBytes(void const* data, uint64_t length) = 0;
    virtual TextEncoding const* getTextEncoding() const;
    virtual void writeString(String const& text, TextEncoding const* encoding);
    virtual void writeString(String const& text);
    virtual void writeString(StringBuilder const& text, TextEncoding const* encoding);
    virtual void writeString(StringBuilder const& text);
    // utf8Text is UTF-8 whatever the encoding; it is re-encoded in the encoding.
    virtual void writeString(char const* utf8Text, TextEncoding const* encoding);
    virtual void writeString(char const* utf8Text);
    virtual void writeChar(Char c, TextEncoding const* encoding);
    virtual void writeChar(Char c);
    virtual void writeLine(String const& text, TextEncoding const* encoding);
    virtual void writeLine(String const& text);
    virtual void writeLine(StringBuilder const& text, TextEncoding const* encoding);
    virtual void writeLine(StringBuilder const& text);
    virtual void writeLine(char const* utf8Text, TextEncoding const* encoding);
    virtual void writeLine(char const* utf8Text);
    virtual void writeLine();
    // The format readBinaryString reads: a header in the default byte order (count in the low 31
    // bits, bit 31 = UTF-16 form), then ASCII bytes or big-endian UTF-16 units.
    virtual void writeBinaryString(String const& text);
    virtual void writeBool(bool value);

    virtual void writeInt16LE(int16_t value);
    virtual void writeInt16BE(int16_t value);
    virtual void writeInt16(int16_t value, EndianMode order);
    virtual void writeInt16Native(int16_t value);
    virtual void writeInt16(int16_t value);

    virtual void writeInt32LE(int32_t value);
    virtual void writeInt32BE(int32_t value);
    virtual void writeInt32(int32_t value, EndianMode order);
    virtual void writeInt32Native(int32_t value);
    virtual void writeInt32(int32_t value);

    virtual void writeInt64Native(int64_t value);
    virtual void writeInt64BE(int64_t value);
    virtual void writeInt64LE(int64_t value);
    virtual void writeInt64(int64_t value, EndianMode order);
    virtual void writeInt64(int64_t value);

    virtual void writeFloatNative(float value);
    virtual void writeFloatBE(float value);
    virtual void writeFloatLE(float value);
    virtual void writeFloat(float value, EndianMode order);
    virtual void writeFloat(float value);

    virtual void writeDoubleNative(double value);
    virtual void writeDoubleBE(double value);
    virtual void writeDoubleLE(double value);
    virtual void writeDouble(double value, EndianMode order);
    virtual void writeDouble(double value);

    virtual void flush();
    virtual void close();

private:
    TextEncoding const* mEncoding;
    EndianMode mEndianMode;
};

}  // namespace base::core
