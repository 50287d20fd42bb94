/*
 * Writes into a caller-supplied buffer of fixed capacity, advancing a position from 0. A write
 * that does not fully fit throws IOException and writes none of its bytes, so everything written
 * earlier stays in place.
 */
#include "base/core/MemoryOutputStream.h"

#include "base/core/IOException.h"

#include <cstring>

namespace base::core {

MemoryOutputStream::MemoryOutputStream(void* data, uint64_t capacity, TextEncoding const* encoding)
    : OutputStream(encoding, EndianMode::BIG), mData(static_cast<unsigned char*>(data)), mCapacity(capacity),
      mPosition(0) {}

void MemoryOutputStream::writeByte(uint8_t b) {
    if (mPosition == mCapacity)
        throw IOException("End of valid memory area reached");
    mData[mPosition++] = b;
}

void MemoryOutputStream::writeBytes(void const* data, uint64_t length) {
    if (length > mCapacity - mPosition)  // the position never exceeds the capacity, so this cannot wrap
        throw IOException("End of valid memory area reached");
    // A zero-length write returns here, after the capacity check and before any memcpy.
    if (length == 0)
        return;
    std::memcpy(mData + mPosition, data, length);
    mPosition += length;
}

}  // namespace base::core
