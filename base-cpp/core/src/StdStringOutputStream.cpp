/*
 * Appends every written byte, unchanged, to the caller's std::string. Text defaults to UTF-8 and
 * numbers to big-endian.
 */
#include "base/core/StdStringOutputStream.h"

namespace base::core {

StdStringOutputStream::StdStringOutputStream(std::string* target)
    : OutputStream(TextEncoding::getUTF8(), EndianMode::BIG), mTarget(target) {}

void StdStringOutputStream::writeBytes(void const* data, uint64_t length) {
    mTarget->append(static_cast<char const*>(data), length);
}

}  // namespace base::core
