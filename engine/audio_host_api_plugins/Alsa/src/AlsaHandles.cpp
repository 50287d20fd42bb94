#include "AlsaHandles.h"

#include "AlsaErrors.h"
#include "LingeringThreads.h"

#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zul::preferences {

namespace {

constexpr std::chrono::milliseconds CLOSE_WAIT(500);
// alsa-lib's pulse PCM connects to its server here, and libpulse itself gives up only after 30 s.
constexpr std::chrono::milliseconds OPEN_WAIT(5000);

struct Progress {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
};

// A thread that nobody joined in the end is let go rather than ending the process.
struct OwnedThread {
    std::thread thread;
    ~OwnedThread() {
        if (thread.joinable())
            thread.detach();
    }
};

// Runs work on a thread of its own and waits for it at most bound. True when it finished in time:
// it is joined then, since no code of the plug-in may run on after the caller has returned (the
// host may unload the plug-in then). A late one goes on by itself, as a lingering thread. With no
// thread to spare the work runs here.
bool runWithinBound(std::function<void()> const& work, std::chrono::milliseconds bound) {
    auto const progress = std::make_shared<Progress>();
    auto const owned = std::make_shared<OwnedThread>();
    try {
        owned->thread = std::thread([work, progress] {
            work();
            std::lock_guard<std::mutex> const hold(progress->lock);
            progress->finished = true;
            progress->done.notify_all();
        });
    } catch (std::system_error const&) {
        work();
        return true;
    }
    bool finished;
    {
        std::unique_lock<std::mutex> hold(progress->lock);
        finished = progress->done.wait_for(hold, bound, [&] { return progress->finished; });
    }
    if (finished) {
        owned->thread.join();
        return true;
    }
    adoptLingeringThread(
        [progress] {
            std::lock_guard<std::mutex> const hold(progress->lock);
            return progress->finished;
        },
        [owned] { owned->thread.join(); }, Lingering::WAITING_FOR_PEER);
    return false;
}

void closeAll(std::vector<snd_pcm_t*> const& pcms) {
    for (snd_pcm_t* pcm : pcms)
        if (pcm)
            snd_pcm_close(pcm);
}

// What an open on a thread of its own got, and whether its caller has given up on it.
struct Opening {
    std::mutex lock;
    snd_pcm_t* pcm = nullptr;
    int result = 0;
    bool finished = false;
    bool late = false;
};

}  // namespace

void closePcmsWithinBound(std::initializer_list<snd_pcm_t*> list) {
    std::vector<snd_pcm_t*> pcms;
    for (snd_pcm_t* pcm : list)
        if (pcm)
            pcms.push_back(pcm);
    if (pcms.empty())
        return;
    if (!runWithinBound([pcms] { closeAll(pcms); }, CLOSE_WAIT))
        logError(base::core::StringBuilder() + "ALSA: error: snd_pcm_close did not return within " +
                 int(CLOSE_WAIT.count()) + " ms; the PCM is closed when its peer answers");
}

int openPcmWithinBound(snd_pcm_t*& pcm, base::core::String const& path, snd_pcm_stream_t direction) {
    auto const opening = std::make_shared<Opening>();
    std::string const name = path.getStdString();
    runWithinBound(
        [opening, name, direction] {
            snd_pcm_t* opened = nullptr;
            int const result = snd_pcm_open(&opened, name.c_str(), direction, 0);
            std::lock_guard<std::mutex> const hold(opening->lock);
            if (opening->late) {
                // Nobody takes it any more.
                if (result >= 0)
                    snd_pcm_close(opened);
                return;
            }
            opening->pcm = opened;
            opening->result = result;
            opening->finished = true;
        },
        OPEN_WAIT);
    std::lock_guard<std::mutex> const hold(opening->lock);
    if (!opening->finished) {
        opening->late = true;
        throw base::core::IOException(base::core::StringBuilder() + "ALSA: error: " + pcmOpenCallText(path) +
                                      ": no answer within " + int(OPEN_WAIT.count()) + " ms");
    }
    pcm = opening->pcm;
    return opening->result;
}

}  // namespace zul::preferences
