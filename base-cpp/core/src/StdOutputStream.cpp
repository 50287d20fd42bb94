/*
 * Writes bytes to a std::ostream, which is deleted on destruction only when owned. Every write,
 * line and flush holds mMutex. Write failures are thrown only when checkErrors was set.
 */
#include "base/core/StdOutputStream.h"

#include "base/core/IOException.h"

#include <limits>

namespace base::core {

StdOutputStream::StdOutputStream(std::ostream* stream, bool owned, bool checkErrors)
    : OutputStream(TextEncoding::getUTF8(), EndianMode::BIG), mStream(stream), mOwned(owned),
      mCheckErrors(checkErrors) {}

StdOutputStream::~StdOutputStream() {
    if (mOwned)
        delete mStream;
}

void StdOutputStream::writeBytes(void const* data, uint64_t length) {
    ScopedMutexLock lock(mMutex);
    char const* bytes = static_cast<char const*>(data);
    // A standard stream counts in signed sizes.
    constexpr uint64_t maxChunk = static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max());
    while (length > 0) {
        // Each count has to fit the signed streamsize, so a longer length is written in several
        // calls.
        uint64_t const chunk = length < maxChunk ? length : maxChunk;
        mStream->write(bytes, static_cast<std::streamsize>(chunk));
        // Without checkErrors a failed write is not reported, and later chunks are still handed to
        // the stream.
        if (mCheckErrors && !mStream->good())
            throw IOException("Error writing data");
        bytes += chunk;
        length -= chunk;
    }
}

void StdOutputStream::writeLine(String const& text, TextEncoding const* encoding) {
    // The lock spans both the text and its newline, so a writer that takes mMutex can land only
    // before or after the whole line.
    ScopedMutexLock lock(mMutex);
    writeString(text, encoding);
    writeChar(Char(0x0A), encoding);
}

void StdOutputStream::writeLine(char const* utf8Text, TextEncoding const* encoding) {
    ScopedMutexLock lock(mMutex);
    writeString(utf8Text, encoding);
    writeChar(Char(0x0A), encoding);
}

void StdOutputStream::flush() {
    ScopedMutexLock lock(mMutex);
    mStream->flush();
}

}  // namespace base::core
