#pragma once

#include "base/core/Mutex.h"
#include "base/core/OutputStream.h"

#include <ostream>

namespace base::core {

// Writes to a standard-library output stream (the process's standard output or error) under its
// own lock; a whole line is written under one lock.
class StdOutputStream : public OutputStream {
public:
    // owned: the standard stream is deleted with this object. checkErrors: a write that leaves the
    // standard stream in a failed state raises IOException. UTF-8, big endian.
    StdOutputStream(std::ostream* stream, bool owned, bool checkErrors);
    ~StdOutputStream() override;

    using OutputStream::writeLine;
    void writeBytes(void const* data, uint64_t length) override;
    void writeLine(String const& text, TextEncoding const* encoding) override;
    void writeLine(char const* utf8Text, TextEncoding const* encoding) override;
    void flush() override;

private:
    std::ostream* mStream;
    bool mOwned;
    bool mCheckErrors;
    RecursiveMutex mMutex;
};

}  // namespace base::core
