#pragma once

#include "base/core/BoundedQueue.h"

#include <cstddef>
#include <cstdint>

namespace base::core {

// One segment of a size-class pool: a block of equal slots whose free ones wait in a queue.
// The allocation operators of Object walk the chain of segments of a size class; no component
// of this system creates one, so those operators are always served by the heap.
struct ObjectPool {
    int32_t objectSize;
    BoundedQueue freeQueue;
    unsigned char* blockBegin;
    unsigned char* blockEnd;
    ObjectPool* next;

    // Tears the segment down: drained entries outside the block and the block go back to the
    // heap, then the rest of the chain is torn down and deleted.
    ~ObjectPool();

    static constexpr int SIZE_CLASS_COUNT = 12;
    static constexpr std::size_t LARGEST_CLASS_SIZE = 16384;
    // The smallest class i with 8 * 2^i >= size, or -1 above 16384 bytes.
    static int sizeClassOf(std::size_t size);
    // The process-wide table of chain heads, set up once on first use; torn down at exit.
    static ObjectPool** table();
};

}  // namespace base::core
