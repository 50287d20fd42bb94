#pragma once

#include "base/core/String.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace base::core {

// A lock-free bounded queue of non-null pointers for any number of producers and consumers.
// Each slot carries a sequence number that tells producers and consumers whose turn it is, so a
// pointer is handed out exactly once however the threads interleave. A full queue logs one error
// line for its whole life and makes the producer yield until a consumer makes room.
class BoundedQueue {
public:
    // The capacity is rounded up to a power of two (at least 2).
    BoundedQueue(uint32_t capacity, String const& name);
    BoundedQueue(BoundedQueue const&) = delete;
    BoundedQueue& operator=(BoundedQueue const&) = delete;

    void put(void* pointer);
    // False when the queue is empty.
    bool take(void*& pointer);

    uint32_t getCapacity() const { return capacity; }

private:
    struct Slot {
        std::atomic<uint32_t> sequence;
        std::atomic<void*> pointer;
    };

    uint32_t const capacity;
    uint32_t const mask;
    alignas(64) std::atomic<uint32_t> readIndex;
    alignas(64) std::atomic<uint32_t> writeIndex;
    std::unique_ptr<Slot[]> slots;
    String const name;
    std::atomic<bool> overflowReported;
};

}  // namespace base::core
