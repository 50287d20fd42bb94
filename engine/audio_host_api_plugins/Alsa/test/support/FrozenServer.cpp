/*
 * Finds a private PulseAudio server's process from the peer credentials of its "native" Unix
 * socket, stops it, and arms a watchdog that sends SIGCONT after the given time. The destructor
 * also sends SIGCONT, so the server resumes at whichever comes first.
 */
#include "FrozenServer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace engine::alsa::testing {

pid_t pulseServerPid(zul::preferences::testing::PulseServer const& server) {
    std::string const socketPath = server.folder() + "/native";
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // If connect fails, getsockopt is skipped and credentials stay zeroed, so the pid check below
    // rejects it too.
    bool const known = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
    ::close(fd);
    if (!known || credentials.pid <= 0)
        throw std::runtime_error("no PulseAudio server at " + socketPath);
    return credentials.pid;
}

namespace {

// Stops the process before the watchdog that lets it go on is set.
pid_t stopped(pid_t pid) {
    ::kill(pid, SIGSTOP);
    return pid;
}

}  // namespace

// Because mPid is declared before mWatchdog, the process is stopped before the watchdog starts;
// the lambda keeps its own copy of the pid.
FrozenServer::FrozenServer(zul::preferences::testing::PulseServer const& server, std::chrono::milliseconds longest)
    : mPid(stopped(pulseServerPid(server))), mWatchdog(longest, [pid = mPid] { ::kill(pid, SIGCONT); }) {}

FrozenServer::~FrozenServer() {
    mWatchdog.dismiss();
    ::kill(mPid, SIGCONT);
}

bool FrozenServer::thawedByWatchdog() const { return mWatchdog.fired(); }

}  // namespace engine::alsa::testing
