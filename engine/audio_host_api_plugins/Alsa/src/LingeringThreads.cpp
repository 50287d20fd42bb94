#include "LingeringThreads.h"

#include "AlsaErrors.h"

#include "base/core/String.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace zul::preferences {

namespace {

// A close or open whose peer answers again finishes within milliseconds, and so does an audio
// thread that was asked to stop; one still running after this waits for a peer that is gone for
// good, and waiting longer would only hang the host as well.
constexpr std::chrono::seconds UNLOAD_WAIT(5);

class LingeringThreads {
public:
    struct Entry {
        std::function<bool()> hasEnded;
        std::function<void()> join;
    };

    // At the library's unload (or the process's exit).
    ~LingeringThreads() {
        std::lock_guard<std::mutex> const hold(mLock);
        auto const deadline = std::chrono::steady_clock::now() + UNLOAD_WAIT;
        for (Entry& entry : mEntries) {
            while (!entry.hasEnded() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (entry.hasEnded())
                entry.join();
            else
                logError(base::core::String("ALSA: error: a thread of Korvala is still running as Korvala unloads"));
        }
    }

    void adopt(Entry entry) {
        std::lock_guard<std::mutex> const hold(mLock);
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            if (it->hasEnded()) {
                it->join();
                it = mEntries.erase(it);
            } else {
                ++it;
            }
        }
        mEntries.push_back(std::move(entry));
    }

private:
    std::mutex mLock;
    std::vector<Entry> mEntries;
};

LingeringThreads gLingeringThreads;

}  // namespace

void adoptLingeringThread(std::function<bool()> hasEnded, std::function<void()> join) {
    gLingeringThreads.adopt({std::move(hasEnded), std::move(join)});
}

}  // namespace zul::preferences
