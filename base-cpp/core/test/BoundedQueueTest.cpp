/*
 * Tests a fixed-capacity queue of raw pointers: items come out in the order they went in, the
 * requested capacity is rounded up to a power of two, and put blocks on a full queue while
 * printing an overflow line to stdout only once per queue. take never waits; it returns false when
 * the queue is empty. A stress test then checks that concurrent producers and consumers get every
 * pointer out exactly once.
 */
#include "base/core/BoundedQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace base::core {
namespace {

// Turns small integers into distinct pointers, so tests can compare what comes out with what went
// in without allocating anything; callers start at 1, so no tag is null.
void* tag(uintptr_t i) { return reinterpret_cast<void*>(i); }

TEST(BoundedQueue, HandsPointersOutInOrder) {
    BoundedQueue queue(4, String("order"));
    EXPECT_EQ(queue.getCapacity(), 4u);
    void* out = nullptr;
    // On an empty queue take returns false at once, leaving out unchanged and the queue usable.
    EXPECT_FALSE(queue.take(out));
    for (uintptr_t i = 1; i <= 4; ++i)
        queue.put(tag(i));
    for (uintptr_t i = 1; i <= 4; ++i) {
        ASSERT_TRUE(queue.take(out));
        EXPECT_EQ(out, tag(i));
    }
    EXPECT_FALSE(queue.take(out));
}

TEST(BoundedQueue, CapacityIsAPowerOfTwo) {
    // A request for 5 rounds up to 8, and a request for 1 becomes 2, so the test expects a
    // smallest capacity of 2.
    EXPECT_EQ(BoundedQueue(5, String("five")).getCapacity(), 8u);
    EXPECT_EQ(BoundedQueue(1, String("one")).getCapacity(), 2u);
}

TEST(BoundedQueue, FullQueueLogsOnceAndWaitsForRoom) {
    BoundedQueue queue(4, String("pool"));
    for (uintptr_t i = 1; i <= 4; ++i)
        queue.put(tag(i));
    ::testing::internal::CaptureStdout();
    // The fifth put waits until a take frees a slot.
    auto fifth = std::async(std::launch::async, [&] { queue.put(tag(5)); });
    // The 50 ms timeout only shows the fifth put is still blocked at that moment; the later ready
    // check shows it finishes.
    EXPECT_EQ(fifth.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    void* out = nullptr;
    ASSERT_TRUE(queue.take(out));
    EXPECT_EQ(out, tag(1));
    // Taking tag(1) frees a slot, so the blocked put must complete; the 30 s bound only keeps a
    // hang from stalling the run.
    ASSERT_EQ(fifth.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // A later overflow of the same queue logs nothing.
    auto sixth = std::async(std::launch::async, [&] { queue.put(tag(6)); });
    EXPECT_EQ(sixth.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    ASSERT_TRUE(queue.take(out));
    ASSERT_EQ(sixth.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::string const output = ::testing::internal::GetCapturedStdout();
    // The line carries the queue's name and its rounded capacity, here 4.
    std::string const line = "Queue pool overflow (capacity = 4)";
    size_t const first = output.find(line);
    EXPECT_NE(first, std::string::npos) << output;
    // Searching again past the first match finds no second copy, so the second overflow (the sixth
    // put) printed nothing.
    EXPECT_EQ(output.find(line, first + 1), std::string::npos) << output;
    // After tags 1 and 2 were taken, the rest come out as 3, 4, 5, 6: each blocked put lands at
    // the tail once it gets room.
    for (uintptr_t expected : {3, 4, 5, 6}) {
        ASSERT_TRUE(queue.take(out));
        EXPECT_EQ(out, tag(expected));
    }
}

// Producers and consumers race on a small queue; every pointer must come out exactly once.
TEST(BoundedQueue, ConcurrentUseHandsEveryPointerOutExactlyOnce) {
    // 200000 distinct tags pass through 64 slots, so producers block and consumers find the queue
    // empty many times.
    constexpr int PRODUCERS = 4, CONSUMERS = 4, PER_PRODUCER = 50000;
    constexpr int TOTAL = PRODUCERS * PER_PRODUCER;
    BoundedQueue queue(64, String("stress"));
    // Indexed by tag value; size TOTAL + 1 because tags start at 1 and slot 0 stays unused.
    std::vector<std::atomic<int>> handOuts(TOTAL + 1);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < PRODUCERS; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < PER_PRODUCER; ++i)
                queue.put(tag(uintptr_t(p * PER_PRODUCER + i + 1)));
        });
    for (int c = 0; c < CONSUMERS; ++c)
        threads.emplace_back([&] {
            void* out;
            // Consumers stop once the shared count reaches TOTAL, and yield after a false take
            // instead of spinning.
            while (taken.load() < TOTAL) {
                if (queue.take(out)) {
                    handOuts[reinterpret_cast<uintptr_t>(out)].fetch_add(1);
                    taken.fetch_add(1);
                } else {
                    std::this_thread::yield();
                }
            }
        });
    for (auto& t : threads)
        t.join();
    int doubles = 0, missing = 0;
    for (int i = 1; i <= TOTAL; ++i) {
        doubles += handOuts[i].load() > 1;
        missing += handOuts[i].load() == 0;
    }
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(taken.load(), TOTAL);
}

}  // namespace
}  // namespace base::core
