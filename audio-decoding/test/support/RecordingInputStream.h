#pragma once

#include "base/core/AbstractInputStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dsp::test {

// An inner stream over bytes in memory that logs every call reaching it ("read 1024",
// "skip 2", "seek 40", "length", "position", "close"), so tests can see what an adapter asks
// of the stream below it. Reads after close raise IOException, as a closed file does.
class RecordingInputStream : public base::core::AbstractInputStream {
public:
    explicit RecordingInputStream(std::vector<uint8_t> bytes, bool seekable = true);

    uint64_t readBytes(unsigned char* buffer, uint64_t n) override;
    void skipBytes(uint64_t n) override;
    bool canGetPosition() override { return mSeekable; }
    uint64_t getPosition() const override;
    bool canGetLength() override { return mSeekable; }
    uint64_t getLength() const override;
    bool canSeek() override { return mSeekable; }
    void seek(uint64_t position) override;
    void close() override;

    std::vector<std::string> takeCalls();              // the log so far, which is then emptied
    uint64_t bytesRead() const { return mBytesRead; }  // what all reads delivered
    bool isClosed() const { return mClosed; }
    uint64_t position() const { return mPosition; }

private:
    void checkOpen() const;

    std::vector<uint8_t> mBytes;
    bool mSeekable;
    uint64_t mPosition = 0;
    uint64_t mBytesRead = 0;
    bool mClosed = false;
    mutable std::vector<std::string> mCalls;
};

}  // namespace dsp::test
