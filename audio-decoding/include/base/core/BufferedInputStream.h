#pragma once

#include "base/core/AbstractInputStream.h"
#include "base/core/SmartPtr.h"

#include <cstdint>
#include <memory>

namespace base::core {

// A read buffer in front of a slow stream: the many small typed reads of header parsing are
// served from the buffer, while reads larger than the buffer go straight to the inner stream.
class BufferedInputStream : public AbstractInputStream {
public:
    BufferedInputStream(InputStream* inner, uint64_t bufferSize);
    ~BufferedInputStream() override;

    uint64_t readBytes(unsigned char* buffer, uint64_t n) override;
    void skipBytes(uint64_t n) override;
    uint64_t numBytesAvailable() const override;
    bool canGetPosition() override { return true; }
    uint64_t getPosition() const override { return mBufferPosition + mReadIndex; }
    bool canGetLength() override;
    uint64_t getLength() const override;
    bool canSeek() override;
    void seek(uint64_t position) override;
    // Also empties the buffer, so that reading after closing fails in the inner stream instead
    // of returning bytes that were buffered before.
    void close() override;

private:
    // Moves the buffer's start past the bytes it holds, leaving it empty at the same position.
    void dropUsedBuffer();
    // Seeks the inner stream back to `mBufferPosition` after a failed seek left it elsewhere.
    void moveInnerToPosition();

    SmartPtr<InputStream> mInner;
    uint64_t mBufferPosition;
    std::unique_ptr<unsigned char[]> mBuffer;
    uint64_t mBufferSize;
    uint64_t mReadIndex = 0;
    uint64_t mFillCount = 0;
    // A failed inner seek left the inner stream away from `mBufferPosition`.
    bool mInnerMisplaced = false;
};

}  // namespace base::core
