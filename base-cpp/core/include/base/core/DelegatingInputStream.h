#pragma once

#include "base/core/AbstractInputStream.h"
#include "base/core/SmartPtr.h"

namespace base::core {

// Forwards the primitive operations (bytes, skipping, availability, position, length, seeking,
// closing) to an inner stream it holds a reference to. Text, line, binary-string and typed reads
// run in this stream's own encoding and byte order.
class DelegatingInputStream : public AbstractInputStream {
public:
    DelegatingInputStream(InputStream* inner, TextEncoding const* encoding, EndianMode order);
    // UTF-8, not the inner stream's encoding.
    DelegatingInputStream(InputStream* inner, EndianMode order);
    ~DelegatingInputStream() override;

    uint8_t readByte() override { return mInner->readByte(); }
    uint64_t readBytes(unsigned char* buffer, uint64_t n) override { return mInner->readBytes(buffer, n); }
    void skipBytes(uint64_t n) override { mInner->skipBytes(n); }
    uint64_t numBytesAvailable() const override { return mInner->numBytesAvailable(); }
    bool canGetPosition() override { return mInner->canGetPosition(); }
    uint64_t getPosition() const override { return mInner->getPosition(); }
    bool canGetLength() override { return mInner->canGetLength(); }
    uint64_t getLength() const override { return mInner->getLength(); }
    bool canSeek() override { return mInner->canSeek(); }
    void seek(uint64_t position) override { mInner->seek(position); }
    void close() override { mInner->close(); }

    InputStream* getInnerStream() const { return mInner.get(); }

private:
    SmartPtr<InputStream> mInner;
};

}  // namespace base::core
