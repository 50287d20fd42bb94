/*
 * Serves reads from an inner stream through one fixed-size block: mBufferPosition is the inner
 * offset of the block's first byte, mFillCount the bytes it holds and mReadIndex the next byte to
 * hand out. Reads and short skips are served from the block, seeks inside it only move mReadIndex,
 * and a used-up block is folded into mBufferPosition before refilling. The inner stream stands at
 * mBufferPosition plus mFillCount except while mInnerMisplaced is set, which makes the next read
 * or skip seek it back first.
 */
#include "base/core/BufferedInputStream.h"

#include <algorithm>
#include <cstring>

namespace base::core {

BufferedInputStream::BufferedInputStream(InputStream* inner, uint64_t bufferSize)
    : AbstractInputStream(inner->getTextEncoding(), inner->getEndianMode()),
      mInner(inner),
      mBufferPosition(inner->canGetPosition() ? inner->getPosition() : 0),
      mBuffer(new unsigned char[bufferSize]),
      mBufferSize(bufferSize) {}

BufferedInputStream::~BufferedInputStream() {}

void BufferedInputStream::dropUsedBuffer() {
    mBufferPosition += mFillCount;
    mReadIndex = mFillCount = 0;
}

void BufferedInputStream::moveInnerToPosition() {
    if (!mInnerMisplaced)
        return;
    mInner->seek(mBufferPosition);
    mInnerMisplaced = false;
}

uint64_t BufferedInputStream::readBytes(unsigned char* buffer, uint64_t n) {
    if (n == 0)
        return 0;
    if (mFillCount > mReadIndex) {
        uint64_t k = std::min(mFillCount - mReadIndex, n);
        std::memcpy(buffer, mBuffer.get() + mReadIndex, k);
        mReadIndex += k;
        return k;
    }
    dropUsedBuffer();
    moveInnerToPosition();
    // A request larger than the block goes straight into the caller's buffer, skipping the copy;
    // the block is already empty here.
    if (n > mBufferSize) {
        uint64_t got = mInner->readBytes(buffer, n);
        mBufferPosition += got;
        return got;
    }
    mFillCount = mInner->readBytes(mBuffer.get(), mBufferSize);
    if (mFillCount == 0)
        return 0;
    uint64_t k = std::min(mFillCount, n);
    std::memcpy(buffer, mBuffer.get(), k);
    mReadIndex = k;
    return k;
}

void BufferedInputStream::skipBytes(uint64_t n) {
    if (mReadIndex == mFillCount)
        dropUsedBuffer();
    uint64_t const buffered = mFillCount - mReadIndex;
    if (n <= buffered) {
        mReadIndex += n;
        return;
    }
    moveInnerToPosition();
    mInner->skipBytes(n - buffered);
    // Example: start 100, 50 held, 10 read, skip 60: 40 buffered bytes plus 20 inner ones leave
    // the next block at 170.
    mBufferPosition += n + mReadIndex;
    mReadIndex = mFillCount = 0;
}

uint64_t BufferedInputStream::numBytesAvailable() const {
    return (mFillCount - mReadIndex) + mInner->numBytesAvailable();
}

bool BufferedInputStream::canGetLength() { return mInner->canGetLength(); }

uint64_t BufferedInputStream::getLength() const { return mInner->getLength(); }

bool BufferedInputStream::canSeek() { return mInner->canSeek(); }

void BufferedInputStream::seek(uint64_t position) {
    // Up to and including the block's end, the seek stays in the buffer.
    if (position >= mBufferPosition && position - mBufferPosition <= mFillCount) {
        mReadIndex = position - mBufferPosition;
        return;
    }
    mReadIndex = mFillCount = 0;
    // Until the inner seek succeeds the inner stream stands at the end of the discarded bytes,
    // not at the position this stream reports (their start): the next read or skip moves it.
    mInnerMisplaced = true;
    mInner->seek(position);
    mBufferPosition = position;
    mInnerMisplaced = false;
}

void BufferedInputStream::close() {
    mBufferPosition += mReadIndex;
    mReadIndex = mFillCount = 0;
    mInner->close();
}

}  // namespace base::core
