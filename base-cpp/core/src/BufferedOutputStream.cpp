#include "base/core/BufferedOutputStream.h"

#include <cstring>

namespace base::core {

BufferedOutputStream::BufferedOutputStream(OutputStream* target, uint32_t bufferSize)
    : OutputStream(target->getTextEncoding(), target->getEndianMode()), mTarget(target),
      mBuffer(new unsigned char[bufferSize]), mUsed(0), mCapacity(bufferSize) {}

BufferedOutputStream::~BufferedOutputStream() = default;

void BufferedOutputStream::writeBytes(void const* data, uint64_t length) {
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    for (;;) {
        uint32_t const free = mCapacity - mUsed;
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
