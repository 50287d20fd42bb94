/*
 * Keeps the bytes of every write and logs each call, acting on neither flush nor close; one
 * requested failure makes the next write throw.
 */
#include "RecordingOutputStream.h"

#include "base/core/IOException.h"

#include <utility>

namespace base::core::testing {

RecordingOutputStream::RecordingOutputStream(EndianMode order, TextEncoding const* encoding)
    : OutputStream(encoding, order) {}

void RecordingOutputStream::writeBytes(void const* data, uint64_t length) {
    mCalls.push_back("write " + std::to_string(length));
    // The failing write is still logged, but its bytes are not kept.
    if (mFailNextWrite) {
        mFailNextWrite = false;
        throw IOException("recorded write failed");
    }
    auto const* bytes = static_cast<uint8_t const*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + length);
}

void RecordingOutputStream::flush() { mCalls.push_back("flush"); }

void RecordingOutputStream::close() { mCalls.push_back("close"); }

std::vector<std::string> RecordingOutputStream::takeCalls() { return std::exchange(mCalls, {}); }

}  // namespace base::core::testing
