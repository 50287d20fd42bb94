#include "base/core/BoundedQueue.h"

#include "base/core/Log.h"
#include "base/core/StringBuilder.h"

#include <sched.h>

namespace base::core {

namespace {

uint32_t powerOfTwoAtLeast(uint32_t n) {
    uint32_t capacity = 2;
    while (capacity < n && capacity < (1u << 30))
        capacity <<= 1;
    return capacity;
}

}  // namespace

BoundedQueue::BoundedQueue(uint32_t requestedCapacity, String const& queueName)
    : capacity(powerOfTwoAtLeast(requestedCapacity)),
      mask(capacity - 1),
      readIndex(0),
      writeIndex(0),
      slots(new Slot[capacity]),
      name(queueName),
      overflowReported(false) {
    for (uint32_t i = 0; i < capacity; ++i) {
        slots[i].sequence.store(i, std::memory_order_relaxed);
        slots[i].pointer.store(nullptr, std::memory_order_relaxed);
    }
}

// A slot whose sequence equals the write index is free for that index; after a put it holds
// index + 1 (ready for the consumer of that index); after the take index + capacity (free for
// the producer one cycle later). Differences are taken as signed 32-bit values, so the
// indexes may wrap.
void BoundedQueue::put(void* pointer) {
    for (;;) {
        uint32_t w = writeIndex.load(std::memory_order_relaxed);
        Slot& slot = slots[w & mask];
        uint32_t const sequence = slot.sequence.load(std::memory_order_acquire);
        int32_t const difference = int32_t(sequence - w);
        if (difference == 0) {
            if (writeIndex.compare_exchange_weak(w, w + 1, std::memory_order_relaxed)) {
                slot.pointer.store(pointer, std::memory_order_relaxed);
                slot.sequence.store(w + 1, std::memory_order_release);
                return;
            }
        } else if (difference < 0) {
            if (!overflowReported.exchange(true))
                log(String(), LogSeverity::error,
                    StringBuilder() + "Queue " + name + " overflow (capacity = " + capacity + ")");
            sched_yield();
        }
    }
}

bool BoundedQueue::take(void*& pointer) {
    for (;;) {
        uint32_t r = readIndex.load(std::memory_order_relaxed);
        Slot& slot = slots[r & mask];
        uint32_t const sequence = slot.sequence.load(std::memory_order_acquire);
        int32_t const difference = int32_t(sequence - (r + 1));
        if (difference == 0) {
            if (readIndex.compare_exchange_weak(r, r + 1, std::memory_order_relaxed)) {
                pointer = slot.pointer.exchange(nullptr, std::memory_order_relaxed);
                slot.sequence.store(r + capacity, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            // Empty, unless a producer has claimed this index and is about to store into it.
            if (r == writeIndex.load(std::memory_order_acquire))
                return false;
        }
    }
}

}  // namespace base::core
