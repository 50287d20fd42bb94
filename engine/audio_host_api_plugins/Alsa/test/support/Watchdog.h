#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace engine::alsa::testing {

// Runs an action once when a longest time has passed, unless it is dismissed before: what a test
// holds up (a stopped server, a held PCM callback) is never held for ever, however the test goes.
class Watchdog {
public:
    Watchdog(std::chrono::milliseconds longest, std::function<void()> action)
        : mThread([this, longest, action = std::move(action)] {
              std::unique_lock<std::mutex> hold(mLock);
              if (!mEnd.wait_for(hold, longest, [this] { return mDismissed; })) {
                  mFired = true;
                  action();
              }
          }) {}
    ~Watchdog() { dismiss(); }
    Watchdog(Watchdog const&) = delete;
    Watchdog& operator=(Watchdog const&) = delete;

    // From here on the action never runs (unless it has already).
    void dismiss() {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mDismissed = true;
        }
        mEnd.notify_all();
        if (mThread.joinable())
            mThread.join();
    }

    // Whether the time ran out before the dismissal.
    bool fired() const {
        std::lock_guard<std::mutex> hold(mLock);
        return mFired;
    }

private:
    mutable std::mutex mLock;
    std::condition_variable mEnd;
    bool mDismissed = false;
    bool mFired = false;
    std::thread mThread;
};

}  // namespace engine::alsa::testing
