#pragma once

#include <atomic>
#include <cstdint>

namespace base::core {

// A busy-waiting lock of one byte for very short critical sections: no virtual table, no yielding.
class SpinMutex {
public:
    // The argument has no effect.
    explicit SpinMutex(int = 0) { mFlag.store(0); }
    SpinMutex(SpinMutex const&) = delete;
    SpinMutex& operator=(SpinMutex const&) = delete;

    void lock() {
        for (;;) {
            while (mFlag.load(std::memory_order_relaxed) & 1)
                __builtin_ia32_pause();
            uint8_t expected = 0;
            if (mFlag.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            __builtin_ia32_pause();
        }
    }

    bool tryLock() {
        if (mFlag.load(std::memory_order_relaxed) & 1)
            return false;
        return (mFlag.exchange(1, std::memory_order_acquire) & 1) == 0;
    }

    void unlock() { mFlag.store(0, std::memory_order_release); }

private:
    std::atomic<uint8_t> mFlag;
};

}  // namespace base::core
