#pragma once

#include "base/core/InputStream.h"

namespace base::core {

// The whole input interface on top of one primitive, readBytes, plus a default text encoding and
// byte order. Every operation calls the others through the virtual table, so a subclass that
// overrides readBytes, readReqBytes, readByte or a typed read changes all that build on it.
class AbstractInputStream : public InputStream {
public:
    // A null encoding means UTF-8.
    AbstractInputStream(TextEncoding const* encoding, EndianMode order);
    ~AbstractInputStream() override = default;

    EndianMode getEndianMode() const override { return mEndianMode; }
    uint8_t readByte() override;
    uint64_t readBytes(unsigned char* buffer, uint64_t n) override = 0;
    void readReqBytes(unsigned char* buffer, uint64_t n) override;
    void skipBytes(uint64_t n) override;
    uint64_t numBytesAvailable() const override { return 0; }
    bool canGetPosition() override { return false; }
    uint64_t getPosition() const override;
    bool canGetLength() override { return false; }
    uint64_t getLength() const override;
    bool canSeek() override { return false; }
    void seek(uint64_t position) override;
    void close() override {}

    TextEncoding const* getTextEncoding() const override { return mEncoding; }
    DecodedChars decodeChars(TextEncoding const* encoding) override;
    DecodedChars decodeChars() override;
    String readStringUptoChar(TextEncoding const* encoding, Char terminator, int maxChars) override;
    String readStringUptoChar(Char terminator, int maxChars) override;
    String readString(TextEncoding const* encoding, int maxChars) override;
    String readString(int maxChars) override;
    String readLine(TextEncoding const* encoding) override;
    String readLine() override;
    String readBinaryString() override;
    bool readBool() override;

    int16_t readInt16BE() override;
    int16_t readInt16LE() override;
    int16_t readInt16Native() override;
    int16_t readInt16() override;
    int16_t readInt16(EndianMode order) override;

    int32_t readInt32BE() override;
    int32_t readInt32LE() override;
    int32_t readInt32Native() override;
    int32_t readInt32() override;
    int32_t readInt32(EndianMode order) override;

    int64_t readInt64BE() override;
    int64_t readInt64LE() override;
    int64_t readInt64Native() override;
    int64_t readInt64() override;
    int64_t readInt64(EndianMode order) override;

    float readFloatBE() override;
    float readFloatLE() override;
    float readFloatNative() override;
    float readFloat() override;
    float readFloat(EndianMode order) override;

    double readDoubleBE() override;
    double readDoubleLE() override;
    double readDoubleNative() override;
    double readDouble() override;
    double readDouble(EndianMode order) override;

private:
    TextEncoding const* mEncoding;
    EndianMode mEndianMode;
};

}  // namespace base::core
