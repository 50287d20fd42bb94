/*
 * Copies count Chars into malloc'd storage with a zero terminator and wraps it in a new
 * StringBuffer, whose destructor releases it with free; counts above MAX_LENGTH and failed
 * allocations throw std::bad_alloc.
 */
#include "base/core/StringBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace base::core {

StringBuffer::~StringBuffer() { std::free(data); }

StringBuffer* StringBuffer::create(Char const* chars, uint64_t count) {
    if (count > MAX_LENGTH)  // the length is kept in 32 bits, with its terminator
        throw std::bad_alloc();
    auto* copy = static_cast<Char*>(std::malloc((count + 1) * sizeof(Char)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(static_cast<void*>(copy), chars, count * sizeof(Char));
    copy[count] = Char(0);
    try {
        return new StringBuffer(copy, int32_t(count));
    } catch (...) {
        // Until the StringBuffer is constructed nothing owns the copy, so it is freed here before
        // the exception is rethrown.
        std::free(copy);
        throw;
    }
}

}  // namespace base::core
