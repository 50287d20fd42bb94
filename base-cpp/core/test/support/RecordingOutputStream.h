#pragma once

#include "base/core/OutputStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace base::core::testing {

// An output stream that keeps every byte and logs each call reaching it ("write 8", "flush",
// "close"), so tests can see what a stream in front of it passes on.
class RecordingOutputStream : public OutputStream {
public:
    explicit RecordingOutputStream(EndianMode order = EndianMode::BIG, TextEncoding const* encoding = nullptr);

    void writeBytes(void const* data, uint64_t length) override;
    void flush() override;
    void close() override;

    std::vector<std::string> takeCalls();  // the log so far, which is then emptied
    std::vector<uint8_t> const& bytes() const { return mBytes; }
    // The next write raises IOException (once).
    void failNextWrite() { mFailNextWrite = true; }

private:
    std::vector<uint8_t> mBytes;
    std::vector<std::string> mCalls;
    bool mFailNextWrite = false;
};

}  // namespace base::core::testing
