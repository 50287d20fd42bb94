/*
 * Implements the generic reading layer over a subclass's readBytes. Every fixed-size read goes
 * through readReqBytes, which loops until the request is met and throws EOSException on a zero
 * return. Text reads are handed to a TextEncoding, either the one given or the stream's own.
 * Numbers are read in memory order; the BE variants byte-swap that value and the LE variants
 * return it as read, so the names hold on a little-endian host. Position, length and seeking throw
 * IOException unless a subclass overrides them.
 */
#include "base/core/AbstractInputStream.h"

#include "base/core/EOSException.h"
#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"

#include <cstring>
#include <memory>
#include <new>

namespace base::core {

namespace {

// Size of the stack scratch buffer that skipBytes reads into and discards.
constexpr uint64_t SKIP_BLOCK_SIZE = 1024;
// Binary strings of at most this many bytes are read into a stack block; longer ones need a heap
// block.
constexpr uint32_t STACK_STRING_BLOCK_SIZE = 1023;
// Top bit of a binary string header selects UTF-16BE over ASCII; the low 31 bits are the character
// count.
constexpr uint32_t BINARY_STRING_UTF16_FLAG = 0x80000000u;

// Reinterprets the bit pattern through memcpy rather than a pointer cast; T must have the same
// size as the argument (float with 32 bits, double with 64).
template <class T>
T fromBits(uint32_t bits) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

template <class T>
T fromBits(uint64_t bits) {
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// A null encoding falls back to UTF-8.
AbstractInputStream::AbstractInputStream(TextEncoding const* encoding, EndianMode order)
    : mEncoding(encoding ? encoding : TextEncoding::getUTF8()), mEndianMode(order) {}

uint8_t AbstractInputStream::readByte() {
    unsigned char b;
    readReqBytes(&b, 1);
    return b;
}

// readBytes may return fewer bytes than asked, so this keeps asking; on end of stream the buffer
// is left partly filled when the exception is thrown.
void AbstractInputStream::readReqBytes(unsigned char* buffer, uint64_t n) {
    uint64_t done = 0;
    while (done < n) {
        uint64_t const got = readBytes(buffer + done, n - done);
        if (got == 0)
            throw EOSException();
        done += got;
    }
}

// Reads and drops at most 1024 bytes per call; for n = 2500 with full reads the requests are 1024,
// 1024 and 452.
void AbstractInputStream::skipBytes(uint64_t n) {
    unsigned char scratch[SKIP_BLOCK_SIZE];
    uint64_t done = 0;
    while (done < n) {
        uint64_t const want = n - done < SKIP_BLOCK_SIZE ? n - done : SKIP_BLOCK_SIZE;
        uint64_t const got = readBytes(scratch, want);
        if (got == 0)
            throw EOSException();
        done += got;
    }
}

uint64_t AbstractInputStream::getPosition() const { throw IOException("Position is not supported"); }

uint64_t AbstractInputStream::getLength() const { throw IOException("Length is not supported"); }

void AbstractInputStream::seek(uint64_t) { throw IOException("Seeking is not supported"); }

DecodedChars AbstractInputStream::decodeChars(TextEncoding const* encoding) { return encoding->decodeChars(this); }

DecodedChars AbstractInputStream::decodeChars() { return decodeChars(getTextEncoding()); }

String AbstractInputStream::readStringUptoChar(TextEncoding const* encoding, Char terminator, int maxChars) {
    return encoding->readStringUptoChar(this, terminator, maxChars);
}

String AbstractInputStream::readStringUptoChar(Char terminator, int maxChars) {
    return readStringUptoChar(getTextEncoding(), terminator, maxChars);
}

String AbstractInputStream::readString(TextEncoding const* encoding, int maxChars) {
    return encoding->readString(this, maxChars);
}

String AbstractInputStream::readString(int maxChars) { return readString(getTextEncoding(), maxChars); }

// A line ends at line feed (0x0A).
String AbstractInputStream::readLine(TextEncoding const* encoding) { return readStringUptoChar(encoding, Char(0x0A), -1); }

String AbstractInputStream::readLine() { return readLine(getTextEncoding()); }

// The header is read in the stream's own byte order. For example, 0x80000003 gives 3 UTF-16BE
// characters read from 6 bytes, 0x00000005 gives 5 ASCII bytes, and a count of zero reads nothing
// more.
String AbstractInputStream::readBinaryString() {
    uint32_t const header = static_cast<uint32_t>(readInt32());
    uint32_t const count = header & ~BINARY_STRING_UTF16_FLAG;
    if (count == 0)
        return String();
    bool const utf16 = (header & BINARY_STRING_UTF16_FLAG) != 0;
    uint32_t const byteCount = utf16 ? 2 * count : count;  // 2 * (2^31 - 1) still fits
    // The String constructor takes an int count; larger blocks are outside the format's range.
    if (byteCount > 0x7FFFFFFFu)
        throw IOException(StringBuilder() + "Could not allocate " + byteCount + " bytes for reading a string");
    TextEncoding const* const encoding = utf16 ? TextEncoding::getUTF16BE() : TextEncoding::getASCII();
    // Blocks up to 1023 bytes avoid any allocation.
    if (byteCount <= STACK_STRING_BLOCK_SIZE) {
        unsigned char block[STACK_STRING_BLOCK_SIZE];
        readReqBytes(block, byteCount);
        return String(block, static_cast<int>(byteCount), encoding);
    }
    // nothrow new turns an allocation failure into the IOException below instead of
    // std::bad_alloc.
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[byteCount]);
    if (!block)
        throw IOException(StringBuilder() + "Could not allocate " + byteCount + " bytes for reading a string");
    readReqBytes(block.get(), byteCount);
    return String(block.get(), static_cast<int>(byteCount), encoding);
}

bool AbstractInputStream::readBool() {
    uint8_t const b = readByte();
    // Only 0 and 1 are accepted; any other byte is a format error.
    if (b > 1)
        throw IOException("Unexpected value for bool");
    return b == 1;
}

int16_t AbstractInputStream::readInt16Native() {
    int16_t value;
    readReqBytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}
// Swaps the two bytes read in memory order, e.g. bytes 12 34 give 0x1234.
int16_t AbstractInputStream::readInt16BE() { return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(readInt16Native()))); }
int16_t AbstractInputStream::readInt16LE() { return readInt16Native(); }
int16_t AbstractInputStream::readInt16(EndianMode order) { return order == EndianMode::BIG ? readInt16BE() : readInt16LE(); }
int16_t AbstractInputStream::readInt16() { return readInt16(getEndianMode()); }

int32_t AbstractInputStream::readInt32Native() {
    int32_t value;
    readReqBytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}
int32_t AbstractInputStream::readInt32BE() { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(readInt32Native()))); }
int32_t AbstractInputStream::readInt32LE() { return readInt32Native(); }
int32_t AbstractInputStream::readInt32(EndianMode order) { return order == EndianMode::BIG ? readInt32BE() : readInt32LE(); }
int32_t AbstractInputStream::readInt32() { return readInt32(getEndianMode()); }

int64_t AbstractInputStream::readInt64Native() {
    int64_t value;
    readReqBytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}
int64_t AbstractInputStream::readInt64BE() { return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(readInt64Native()))); }
int64_t AbstractInputStream::readInt64LE() { return readInt64Native(); }
int64_t AbstractInputStream::readInt64(EndianMode order) { return order == EndianMode::BIG ? readInt64BE() : readInt64LE(); }
int64_t AbstractInputStream::readInt64() { return readInt64(getEndianMode()); }

float AbstractInputStream::readFloatNative() {
    float value;
    readReqBytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}
// The float is read as a 32-bit integer in the chosen order, then its bits are reinterpreted, so
// byte order is handled only once.
float AbstractInputStream::readFloatBE() { return fromBits<float>(static_cast<uint32_t>(readInt32BE())); }
float AbstractInputStream::readFloatLE() { return fromBits<float>(static_cast<uint32_t>(readInt32LE())); }
float AbstractInputStream::readFloat(EndianMode order) { return order == EndianMode::BIG ? readFloatBE() : readFloatLE(); }
float AbstractInputStream::readFloat() { return readFloat(getEndianMode()); }

double AbstractInputStream::readDoubleNative() {
    double value;
    readReqBytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}
// Same as the float case, with 64 bits.
double AbstractInputStream::readDoubleBE() { return fromBits<double>(static_cast<uint64_t>(readInt64BE())); }
double AbstractInputStream::readDoubleLE() { return fromBits<double>(static_cast<uint64_t>(readInt64LE())); }
double AbstractInputStream::readDouble(EndianMode order) { return order == EndianMode::BIG ? readDoubleBE() : readDoubleLE(); }
double AbstractInputStream::readDouble() { return readDouble(getEndianMode()); }

}  // namespace base::core
