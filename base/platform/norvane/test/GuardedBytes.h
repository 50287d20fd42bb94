#pragma once

// Bytes placed right against an inaccessible page, so that a test fails with a crash when code
// reads one byte before or after them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace base::platform::testing {

class GuardedBytes {
public:
    enum Placement { AFTER_GUARD, BEFORE_GUARD };

    GuardedBytes(std::string const& bytes, Placement placement);
    ~GuardedBytes();
    GuardedBytes(GuardedBytes const&) = delete;
    GuardedBytes& operator=(GuardedBytes const&) = delete;

    uint8_t const* data() const { return mData; }
    int32_t length() const { return mLength; }

private:
    void* mRegion;
    size_t mRegionSize;
    uint8_t* mData;
    int32_t mLength;
};

}  // namespace base::platform::testing
