#pragma once

#include "FakeAlsaSystem.h"
#include "Watchdog.h"

#include <chrono>
#include <string>

namespace engine::alsa::testing {

// Holds the fake PCM's callbacks that its settings name in hold_calls (with hold set to
// FakeAlsaSystem::holdPath()) while this lives: a peer that does not answer. A watchdog lets
// them go on after the given time at the latest, and so does every way out of the scope.
class PcmHold {
public:
    PcmHold(FakeAlsaSystem const& alsa, std::chrono::milliseconds longest);
    ~PcmHold();
    PcmHold(PcmHold const&) = delete;
    PcmHold& operator=(PcmHold const&) = delete;

    // The held callbacks answer from now on.
    void release();
    // Whether the watchdog had to let them go on before release or the end of the scope.
    bool releasedByWatchdog() const { return mWatchdog.fired(); }

private:
    std::string mPath;
    Watchdog mWatchdog;
};

}  // namespace engine::alsa::testing
