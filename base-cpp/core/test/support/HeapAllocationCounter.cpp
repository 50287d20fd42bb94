/*
 * Every wrapped malloc bumps a per-thread count; a counter keeps the count at its construction and
 * reports the difference, so other threads' calls never show.
 */
#include "HeapAllocationCounter.h"

#include <cstddef>

namespace {
thread_local uint64_t tMallocCalls = 0;
}

extern "C" void* __real_malloc(std::size_t size);

extern "C" void* __wrap_malloc(std::size_t size) {
    ++tMallocCalls;
    return __real_malloc(size);
}

namespace base::core::testing {

HeapAllocationCounter::HeapAllocationCounter() : mStart(tMallocCalls) {}

uint64_t HeapAllocationCounter::allocations() const { return tMallocCalls - mStart; }

}  // namespace base::core::testing
