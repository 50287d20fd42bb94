#include "base/core/RIFFInputStream.h"

#include "base/core/EOSException.h"
#include "base/core/IOException.h"
#include "base/core/TextEncoding.h"

#include <algorithm>

namespace base::core {

RIFFInputStream::RIFFInputStream(SmartPtr<InputStream> const& inner)
    : AbstractInputStream(TextEncoding::getUTF8(), EndianMode::BIG), mInner(inner) {
    mRiffId = static_cast<uint32_t>(mInner->readInt32BE());
    mRiffSize = static_cast<uint32_t>(mInner->readInt32LE());
    mFormType = static_cast<uint32_t>(mInner->readInt32BE());
    mPosition = 12;
    readChunkHeader();
}

RIFFInputStream::~RIFFInputStream() {}

void RIFFInputStream::readChunkHeader() {
    // The id is text: a zero byte ends it early, and bytes that are not UTF-8 are refused.
    char id[5] = {};
    mInner->readReqBytes(reinterpret_cast<unsigned char*>(id), 4);
    mChunkId = String(static_cast<char const*>(id));
    mChunkSize = static_cast<uint32_t>(mInner->readInt32LE());
    mPaddedChunkSize = mChunkSize + (mChunkSize & 1);  // 32-bit: 0xFFFFFFFF pads to 0
    mPosition += 8;
    mChunkPosition = 0;
}

void RIFFInputStream::nextChunk() {
    if (mAtEnd)
        throw EOSException();
    if (mChunkPosition < mPaddedChunkSize)
        skipBytes(mPaddedChunkSize - mChunkPosition);
    try {
        readChunkHeader();
    } catch (EOSException const&) {
        mAtEnd = true;
    }
}

uint64_t RIFFInputStream::readBytes(unsigned char* buffer, uint64_t n) {
    if (mAtEnd)
        throw EOSException();
    if (mChunkPosition >= mChunkSize)
        return 0;
    uint64_t const got = mInner->readBytes(buffer, std::min<uint64_t>(n, mChunkSize - mChunkPosition));
    mPosition += got;
    mChunkPosition += static_cast<uint32_t>(got);
    return got;
}

void RIFFInputStream::skipBytes(uint64_t n) {
    if (mAtEnd)
        throw EOSException();
    // Written so that nothing wraps: after reading into a chunk whose padded size wrapped to 0,
    // the position is already beyond it.
    if (mChunkPosition > mPaddedChunkSize || n > mPaddedChunkSize - mChunkPosition)
        throw IOException(String("Skipping beyond end of current chunk"));
    mInner->skipBytes(n);
    mPosition += n;
    mChunkPosition += static_cast<uint32_t>(n);
}

void RIFFInputStream::close() { mInner->close(); }

}  // namespace base::core
