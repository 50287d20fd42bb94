#pragma once

#include "base/core/AbstractInputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <cstdint>

namespace base::core {

// Walks the chunks of a RIFF container and presents the current chunk's data as a stream of its
// own: reads stop at the end of the chunk, skips may go up to the end of its pad byte. It only
// moves forward; once no further chunk header can be read, every operation raises EOSException.
class RIFFInputStream : public AbstractInputStream {
public:
    // Reads the 12-byte container header and the first chunk header.
    explicit RIFFInputStream(SmartPtr<InputStream> const& inner);
    ~RIFFInputStream() override;

    uint32_t getRiffId() const { return mRiffId; }
    uint32_t getRiffSize() const { return mRiffSize; }
    uint32_t getFormType() const { return mFormType; }
    String const& getChunkId() const { return mChunkId; }
    uint32_t getChunkSize() const { return mChunkSize; }
    bool isAtEnd() const { return mAtEnd; }

    // Skips the rest of the current chunk and its pad byte and reads the next chunk header; the
    // end of the stream there is no error but sets isAtEnd().
    void nextChunk();

    uint64_t readBytes(unsigned char* buffer, uint64_t n) override;
    void skipBytes(uint64_t n) override;
    bool canGetPosition() override { return true; }
    uint64_t getPosition() const override { return mPosition; }
    void close() override;

private:
    void readChunkHeader();

    SmartPtr<InputStream> mInner;
    uint32_t mRiffId;
    uint32_t mRiffSize;
    uint32_t mFormType;
    String mChunkId;
    uint32_t mChunkSize = 0;
    uint32_t mPaddedChunkSize = 0;
    uint64_t mPosition = 0;
    uint32_t mChunkPosition = 0;
    bool mAtEnd = false;
};

}  // namespace base::core
