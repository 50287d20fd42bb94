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
    bool const known = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
    ::close(fd);
    if (!known || credentials.pid <= 0)
        throw std::runtime_error("no PulseAudio server at " + socketPath);
    return credentials.pid;
}

FrozenServer::FrozenServer(zul::preferences::testing::PulseServer const& server, std::chrono::milliseconds longest)
    : mPid(pulseServerPid(server)) {
    ::kill(mPid, SIGSTOP);
    mWatchdog = std::thread([this, longest] {
        std::unique_lock<std::mutex> hold(mLock);
        if (!mEnd.wait_for(hold, longest, [this] { return mEnding; })) {
            mThawedByWatchdog = true;
            ::kill(mPid, SIGCONT);
        }
    });
}

FrozenServer::~FrozenServer() {
    {
        std::lock_guard<std::mutex> hold(mLock);
        mEnding = true;
    }
    mEnd.notify_all();
    mWatchdog.join();
    ::kill(mPid, SIGCONT);
}

bool FrozenServer::thawedByWatchdog() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mThawedByWatchdog;
}

}  // namespace engine::alsa::testing
