#pragma once

// Waiting in tests for something another process or thread does, without a sleep.

#include <chrono>
#include <thread>

namespace base::core::testing {

// Asks the condition again, yielding in between, until it holds (true) or the timeout has passed
// (false).
template <class Condition>
bool waitFor(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace base::core::testing
