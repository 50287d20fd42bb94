#pragma once

#include "file_notification/NotificationSystem.h"

#include <atomic>
#include <thread>

namespace file_notification::testing {

// A reader thread delivering events of the system until it is stopped.
class ReaderThread {
public:
    explicit ReaderThread(NotificationSystem& system)
        : mThread([this, &system] {
              while (!mStop.load())
                  system.readAvailableEvents(5);
          }) {}
    ~ReaderThread() {
        mStop.store(true);
        mThread.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

}  // namespace file_notification::testing
