#pragma once

#include "base/core/DelegatingInputStream.h"
#include "base/core/SmartPtr.h"

#include <cstdint>

namespace base::core {

// Another stream from a byte offset on: an audio file embedded inside a larger file decodes as
// if it were a file of its own. Every read first seeks the inner stream to the view's position.
class BaseOffsetInputStream : public DelegatingInputStream {
public:
    BaseOffsetInputStream(InputStream* inner, uint64_t baseOffset, bool closeInner);
    ~BaseOffsetInputStream() override;

    // Never stacks views: a view of a view becomes one view of the innermost stream with the
    // summed offset, closing it only when every level would have.
    static SmartPtr<InputStream> create(SmartPtr<InputStream> const& stream, uint64_t offset, bool closeInner);

    uint8_t readByte() override;
    uint64_t readBytes(unsigned char* buffer, uint64_t n) override;
    void skipBytes(uint64_t n) override;
    bool canGetPosition() override { return true; }
    uint64_t getPosition() const override { return mPosition; }
    bool canGetLength() override;
    uint64_t getLength() const override;
    bool canSeek() override { return true; }
    void seek(uint64_t position) override { mPosition = position; }
    void close() override;

    uint64_t getBaseOffset() const { return mBaseOffset; }
    bool closesInner() const { return mCloseInner; }

private:
    uint64_t mBaseOffset;
    uint64_t mPosition = 0;
    bool mCloseInner;
};

}  // namespace base::core
