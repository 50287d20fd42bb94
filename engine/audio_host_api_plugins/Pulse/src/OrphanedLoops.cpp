#include "OrphanedLoops.h"

#include "base/core/Log.h"
#include "base/core/String.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace zul::preferences {

namespace {

// A loop that was told to quit ends within milliseconds; one still running after this is stuck
// in a call that never returns, and waiting longer would only hang the host as well.
constexpr std::chrono::seconds UNLOAD_WAIT(5);

class OrphanedLoops {
public:
    // At the library's unload (or the process's exit).
    ~OrphanedLoops() {
        std::lock_guard<std::mutex> const lock(mMutex);
        auto const deadline = std::chrono::steady_clock::now() + UNLOAD_WAIT;
        for (base::core::SmartPtr<PulseThread>& thread : mThreads) {
            while (!thread->hasRunEnded() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (thread->hasRunEnded())
                thread->join();
            else
                base::core::log(base::core::String(), base::core::error,
                                base::core::String("A PulseAudio thread is still running as Purnisel unloads"));
        }
        // Released without waiting (their owners set mSkipJoinOnDelete): the ended ones are joined.
        mThreads.clear();
    }

    void adopt(base::core::SmartPtr<PulseThread> const& thread) {
        std::lock_guard<std::mutex> const lock(mMutex);
        for (auto it = mThreads.begin(); it != mThreads.end();) {
            if ((*it)->hasRunEnded()) {
                (*it)->join();
                it = mThreads.erase(it);
            } else {
                ++it;
            }
        }
        mThreads.push_back(thread);
    }

private:
    std::mutex mMutex;
    std::vector<base::core::SmartPtr<PulseThread>> mThreads;
};

OrphanedLoops gOrphanedLoops;

}  // namespace

void adoptOrphanedLoop(base::core::SmartPtr<PulseThread> const& thread) { gOrphanedLoops.adopt(thread); }

}  // namespace zul::preferences
