#pragma once

#include "base/core/AbstractInputStream.h"

#include <istream>

namespace base::core {

// Reads a standard-library input stream (the process's standard input). UTF-8, big endian.
class StdInputStream : public AbstractInputStream {
public:
    // When owned, the standard stream is deleted with this object.
    StdInputStream(std::istream* stream, bool owned);
    ~StdInputStream() override;

    uint64_t readBytes(unsigned char* buffer, uint64_t n) override;

private:
    std::istream* mStream;
    bool mOwned;
};

}  // namespace base::core
