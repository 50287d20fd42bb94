#include "LingeringThreads.h"

#include "AlsaErrors.h"

#include "base/core/String.h"
#include "base/core/StringBuilder.h"

#include <dlfcn.h>

#include <atomic>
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

// Keeps this library loaded until the process ends: a thread that waits for its peer for longer
// than the unload waits for it would otherwise return into unmapped code. A library marked so
// stays mapped when the host unloads it, and its static objects last until the exit. The mark
// cannot be taken back. False when the library could not be found or marked.
bool pinThisLibrary() {
    static std::atomic<bool> pinned{false};
    if (pinned.load(std::memory_order_acquire))
        return true;
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&pinThisLibrary), &self) == 0 || !self.dli_fname)
        return false;
    void* const handle = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (!handle)
        return false;
    // The mark stays; the reference count goes back to the host's own.
    dlclose(handle);
    pinned.store(true, std::memory_order_release);
    return true;
}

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

    void adopt(Entry entry, Lingering lingering) {
        if (lingering == Lingering::WAITING_FOR_PEER && !pinThisLibrary()) {
            char const* const reason = dlerror();
            logError(base::core::StringBuilder() + "ALSA: error: Korvala cannot stay loaded for a thread that runs on: " +
                     (reason ? reason : "its file is not known"));
        }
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

void adoptLingeringThread(std::function<bool()> hasEnded, std::function<void()> join, Lingering lingering) {
    gLingeringThreads.adopt({std::move(hasEnded), std::move(join)}, lingering);
}

}  // namespace zul::preferences
