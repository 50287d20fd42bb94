#include "AlsaHandles.h"

#include "AlsaErrors.h"

#include "base/core/StringBuilder.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zul::preferences {

namespace {

constexpr std::chrono::milliseconds CLOSE_WAIT(500);

struct Closing {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
};

void closeAll(std::vector<snd_pcm_t*> const& pcms) {
    for (snd_pcm_t* pcm : pcms)
        if (pcm)
            snd_pcm_close(pcm);
}

}  // namespace

void closePcmsWithinBound(std::initializer_list<snd_pcm_t*> list) {
    std::vector<snd_pcm_t*> pcms;
    for (snd_pcm_t* pcm : list)
        if (pcm)
            pcms.push_back(pcm);
    if (pcms.empty())
        return;
    try {
        auto closing = std::make_shared<Closing>();
        std::thread closer([pcms, closing] {
            closeAll(pcms);
            std::lock_guard<std::mutex> hold(closing->lock);
            closing->finished = true;
            closing->done.notify_all();
        });
        bool finished;
        {
            std::unique_lock<std::mutex> hold(closing->lock);
            finished = closing->done.wait_for(hold, CLOSE_WAIT, [&] { return closing->finished; });
        }
        // A close that is done is joined: no code of the plug-in may run on after the caller has
        // returned, since the host may unload the plug-in then.
        if (finished) {
            closer.join();
            return;
        }
        closer.detach();
        logError(base::core::StringBuilder() + "ALSA: error: snd_pcm_close did not return within " +
                 int(CLOSE_WAIT.count()) + " ms; the PCM is closed when its peer answers");
    } catch (std::system_error const&) {
        // No thread to spare: close here.
        closeAll(pcms);
    }
}

}  // namespace zul::preferences
