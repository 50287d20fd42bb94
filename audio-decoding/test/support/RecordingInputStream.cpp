/*
 * Implements an input stream over an in-memory vector that appends a text entry to a log for each
 * call, so tests can compare the calls an adapter makes. Every method logs before checking whether
 * the stream is open, so calls made after close still appear in the log even though they throw.
 */
#include "RecordingInputStream.h"

#include "base/core/IOException.h"
#include "base/core/String.h"
#include "base/core/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace dsp::test {

RecordingInputStream::RecordingInputStream(std::vector<uint8_t> bytes, bool seekable)
    : AbstractInputStream(base::core::TextEncoding::getUTF8(), base::core::EndianMode::LITTLE),
      mBytes(std::move(bytes)),
      mSeekable(seekable) {}

void RecordingInputStream::checkOpen() const {
    if (mClosed)
        throw base::core::IOException(base::core::String("File is not open"));
}

uint64_t RecordingInputStream::readBytes(unsigned char* buffer, uint64_t n) {
    mCalls.push_back("read " + std::to_string(n));
    checkOpen();
    // A position at or beyond the end yields 0 bytes. With 10 bytes and position 8, reading 4
    // delivers 2.
    uint64_t k = mPosition >= mBytes.size() ? 0 : std::min<uint64_t>(n, mBytes.size() - mPosition);
    if (k > 0)
        std::memcpy(buffer, mBytes.data() + mPosition, k);
    mPosition += k;
    mBytesRead += k;
    return k;
}

void RecordingInputStream::skipBytes(uint64_t n) {
    mCalls.push_back("skip " + std::to_string(n));
    checkOpen();
    // Not clamped: skipping past the end is allowed, and later reads then return 0.
    mPosition += n;
}

uint64_t RecordingInputStream::getPosition() const {
    mCalls.push_back("position");
    checkOpen();
    return mPosition;
}

uint64_t RecordingInputStream::getLength() const {
    mCalls.push_back("length");
    checkOpen();
    return mBytes.size();
}

void RecordingInputStream::seek(uint64_t position) {
    mCalls.push_back("seek " + std::to_string(position));
    checkOpen();
    // Unchecked, like skipBytes; any position is accepted.
    mPosition = position;
}

void RecordingInputStream::close() {
    mCalls.push_back("close");
    mClosed = true;
}

std::vector<std::string> RecordingInputStream::takeCalls() {
    std::vector<std::string> calls;
    // Swapping hands over the log and leaves it empty for the next batch of calls.
    calls.swap(mCalls);
    return calls;
}

}  // namespace dsp::test
