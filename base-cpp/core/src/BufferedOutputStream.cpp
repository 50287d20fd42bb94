/*
 * Collects writes in a fixed buffer and passes them to the target stream in blocks of exactly the
 * buffer's capacity. A write of at least a full buffer that arrives while the buffer is empty goes
 * straight to the target. UTF-8 strings are encoded byte by byte into the buffer rather than first
 * into a temporary array. flush sends any partial block and then flushes the target, and close
 * flushes before closing the target.
 */
#include "base/core/BufferedOutputStream.h"

#include "base/core/StringBuilder.h"
#include "UnicodeCodec.h"

#include <cstring>

namespace base::core {

// The target must not be null, since its encoding and byte order are read here; a buffer size of 0
// sends every write straight to the target.
BufferedOutputStream::BufferedOutputStream(OutputStream* target, uint32_t bufferSize)
    : OutputStream(target->getTextEncoding(), target->getEndianMode()), mTarget(target),
      mBuffer(new unsigned char[bufferSize]), mUsed(0), mCapacity(bufferSize) {}

BufferedOutputStream::~BufferedOutputStream() = default;

void BufferedOutputStream::writeBytes(void const* data, uint64_t length) {
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    for (;;) {
        uint32_t const free = mCapacity - mUsed;
        // The comparison is strict, so a write that exactly fills the buffer is sent at once as a
        // full block. For example, with capacity 8, 3 bytes used and length 10, 5 bytes fill and
        // send the block and the remaining 5 are buffered.
        if (length < free) {
            if (length == 0)
                return;
            std::memcpy(mBuffer.get() + mUsed, bytes, length);
            mUsed += static_cast<uint32_t>(length);
            return;
        }
        if (mUsed == 0) {
            mTarget->writeBytes(bytes, length);
            return;
        }
        std::memcpy(mBuffer.get() + mUsed, bytes, free);
        mUsed = mCapacity;
        // If the target fails, the full block stays waiting for the next flush.
        mTarget->writeBytes(mBuffer.get(), mCapacity);
        mUsed = 0;
        bytes += free;
        length -= free;
        if (length == 0)
            return;
    }
}

void BufferedOutputStream::writeString(StringBuilder const& text, TextEncoding const* encoding) {
    // Other encodings, and buffers smaller than two bytes, use the base class's
    // character-by-character path.
    if (encoding != TextEncoding::getUTF8() || mCapacity < 2) {
        OutputStream::writeString(text, encoding);
        return;
    }
    // As writeBytes does with one byte: a full block is sent at once, and a block left full by a
    // failed send is offered again before the next byte.
    struct BlockSink {
        BufferedOutputStream& stream;
        void sendBlock() {
            stream.mTarget->writeBytes(stream.mBuffer.get(), stream.mCapacity);
            stream.mUsed = 0;
        }
        // A block left full by a failed send is sent again before the next byte is stored; a block
        // that the new byte fills is sent at once.
        void putByte(uint8_t b) {
            if (stream.mUsed == stream.mCapacity)
                sendBlock();
            stream.mBuffer[stream.mUsed++] = b;
            if (stream.mUsed == stream.mCapacity)
                sendBlock();
        }
    } sink{*this};
    Char const* const chars = text.getConstBuffer();
    for (unsigned long i = 0, n = text.getLength(); i < n; ++i)
        unicode::encodeUtf8(chars[i], sink);
}

// The target is flushed even when nothing is buffered.
void BufferedOutputStream::flush() {
    if (mUsed > 0) {
        mTarget->writeBytes(mBuffer.get(), mUsed);
        mUsed = 0;
    }
    mTarget->flush();
}

void BufferedOutputStream::close() {
    flush();
    mTarget->close();
}

}  // namespace base::core
