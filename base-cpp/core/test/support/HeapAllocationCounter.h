#pragma once

#include <cstdint>

namespace base::core::testing {

// Counts the malloc calls of the current thread while it lives. The test executable must be
// linked with -Wl,--wrap=malloc, which routes the calls of its own object files through the
// counter.
class HeapAllocationCounter {
public:
    HeapAllocationCounter();
    uint64_t allocations() const;

private:
    uint64_t mStart;
};

}  // namespace base::core::testing
