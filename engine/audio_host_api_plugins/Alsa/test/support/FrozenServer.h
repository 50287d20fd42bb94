#pragma once

#include "PulseServer.h"
#include "Watchdog.h"

#include <sys/types.h>

#include <chrono>

namespace engine::alsa::testing {

// A private PulseAudio server held stopped (SIGSTOP) while this lives, and at most for the given
// time: a watchdog lets it go on (SIGCONT) then, so that nothing waits on it for ever, and so does
// every way out of the scope.
class FrozenServer {
public:
    FrozenServer(zul::preferences::testing::PulseServer const& server, std::chrono::milliseconds longest);
    ~FrozenServer();
    FrozenServer(FrozenServer const&) = delete;
    FrozenServer& operator=(FrozenServer const&) = delete;

    // Whether the watchdog had to let the server go on before the end of the scope.
    bool thawedByWatchdog() const;

private:
    pid_t mPid;
    Watchdog mWatchdog;
};

// The process id of the server, from its socket's peer credentials.
pid_t pulseServerPid(zul::preferences::testing::PulseServer const& server);

}  // namespace engine::alsa::testing
