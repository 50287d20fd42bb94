/*
 * Reads from a caller-owned byte range without copying it. It tracks a position that starts at 0
 * and stays within 0..length. The default byte order is big-endian. readBytes returns a short
 * count, or 0, at the end, while skipBytes and seekBeyond the end throw IOException and leave the
 * position unchanged.
 */
#include "base/core/MemoryInputStream.h"

#include "base/core/IOException.h"

#include <cstring>

namespace base::core {

MemoryInputStream::MemoryInputStream(unsigned char const* data, uint64_t length, TextEncoding const* encoding)
    : AbstractInputStream(encoding, EndianMode::BIG), mData(data), mLength(length), mPosition(0) {}

uint64_t MemoryInputStream::readBytes(unsigned char* buffer, uint64_t n) {
    uint64_t const left = mLength - mPosition;
    // Asking for 10 bytes with 4 left copies 4 and returns 4.
    uint64_t const count = n < left ? n : left;
    if (count == 0)
        return 0;
    std::memcpy(buffer, mData + mPosition, count);
    mPosition += count;
    return count;
}

void MemoryInputStream::skipBytes(uint64_t n) {
    if (n > mLength - mPosition)  // the position never exceeds the length, so this cannot wrap
        throw IOException("Cannot skip beyond end of memory region");
    mPosition += n;
}

void MemoryInputStream::seek(uint64_t position) {
    if (position > mLength)
        throw IOException("Cannot seek beyond end of memory region");
    mPosition = position;
}

}  // namespace base::core
