/*
 * Checks that Mutex, RecursiveMutex and SpinMutex keep other threads out. While the test thread
 * holds a lock, a tryLock from a second thread must fail. ScopedMutexLock must release its lock
 * when the scope is left by an exception. Four threads raising plain counters under each lock must
 * lose no increment. onOtherThread supplies the second thread, and the tests rely on it joining
 * before they read its result.
 */
#include "base/core/Mutex.h"
#include "base/core/SpinMutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace base::core {
namespace {

// Runs f on another thread while this one holds nothing, and returns its result.
template <class F>
bool onOtherThread(F&& f) {
    // The join makes the write to result visible here before it is returned; without it the value
    // could be read before the other thread sets it.
    bool result = false;
    std::thread other([&] { result = f(); });
    other.join();
    return result;
}

TEST(Mutex, TryLockFailsWhileAnotherThreadHoldsIt) {
    Mutex plain;
    RecursiveMutex recursive;
    EXPECT_FALSE(plain.isRecursive());
    EXPECT_TRUE(recursive.isRecursive());
    plain.lock();
    recursive.lock();
    EXPECT_FALSE(onOtherThread([&] { return plain.tryLock(); }));
    EXPECT_FALSE(onOtherThread([&] { return recursive.tryLock(); }));
    EXPECT_TRUE(recursive.tryLock());  // its owner may lock it again
    // Two unlocks, one for lock and one for the successful tryLock, so that the recursive mutex is
    // fully free again.
    recursive.unlock();
    recursive.unlock();
    plain.unlock();
    EXPECT_TRUE(onOtherThread([&] {
        bool const taken = plain.tryLock() && recursive.tryLock();
        recursive.unlock();
        plain.unlock();
        return taken;
    }));
}

TEST(Mutex, ScopedLockUnlocksOnEveryExit) {
    Mutex mutex;
    try {
        ScopedMutexLock lock(mutex);
        EXPECT_FALSE(onOtherThread([&] { return mutex.tryLock(); }));
        throw std::runtime_error("leaving");
    } catch (std::runtime_error const&) {
    }
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
}

TEST(SpinMutex, TryLockLeavesAHeldLockAlone) {
    SpinMutex spin(0);
    EXPECT_TRUE(spin.tryLock());
    // The spin lock is not reentrant: even its holder gets false.
    EXPECT_FALSE(spin.tryLock());
    EXPECT_FALSE(onOtherThread([&] { return spin.tryLock(); }));
    spin.unlock();
    EXPECT_TRUE(spin.tryLock());
    spin.unlock();
}

TEST(Locks, ExcludeEachOther) {
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 20000;
    Mutex mutex;
    RecursiveMutex recursive;
    SpinMutex spin;
    // Plain longs, not atomics: each total reaches exactly 4 × 20000 = 80000 only if every lock
    // lets one thread in at a time.
    long plainCount = 0, recursiveCount = 0, spinCount = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                {
                    ScopedMutexLock lock(mutex);
                    ++plainCount;
                }
                {
                    ScopedMutexLock outer(recursive);
                    ScopedMutexLock inner(recursive);
                    ++recursiveCount;
                }
                spin.lock();
                ++spinCount;
                spin.unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(plainCount, THREADS * ROUNDS);
    EXPECT_EQ(recursiveCount, THREADS * ROUNDS);
    EXPECT_EQ(spinCount, THREADS * ROUNDS);
}

}  // namespace
}  // namespace base::core
