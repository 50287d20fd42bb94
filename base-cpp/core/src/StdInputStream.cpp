/*
 * Reads bytes from a std::istream, which is deleted on destruction only when owned. Text defaults
 * to UTF-8 and numbers to big-endian.
 */
#include "base/core/StdInputStream.h"

#include "base/core/IOException.h"

#include <limits>

namespace base::core {

StdInputStream::StdInputStream(std::istream* stream, bool owned)
    : AbstractInputStream(TextEncoding::getUTF8(), EndianMode::BIG), mStream(stream), mOwned(owned) {}

StdInputStream::~StdInputStream() {
    if (mOwned)
        delete mStream;
}

uint64_t StdInputStream::readBytes(unsigned char* buffer, uint64_t n) {
    // Once the stream has reached its end, every later call returns 0 at once.
    if (n == 0 || mStream->eof())
        return 0;
    // A standard stream counts in signed sizes.
    std::streamsize const want = n > static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max())
                                     ? std::numeric_limits<std::streamsize>::max()
                                     : static_cast<std::streamsize>(n);
    char* const target = reinterpret_cast<char*>(buffer);
    // Bytes that are already buffered come back without blocking. Only when there are none does
    // read block: if 4096 are asked for and the input ends after 10, the result is 10.
    std::streamsize const available = mStream->readsome(target, want);
    if (available > 0)
        return static_cast<uint64_t>(available);
    mStream->read(target, want);
    if (mStream->eof())
        return static_cast<uint64_t>(mStream->gcount());
    if (mStream->fail())
        throw IOException("Error reading from stream");
    return static_cast<uint64_t>(want);
}

}  // namespace base::core
