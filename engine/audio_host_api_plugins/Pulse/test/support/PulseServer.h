#pragma once

#include "TempDirectory.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zul::preferences::testing {

// A private PulseAudio server with a float stereo null sink at 48000 Hz as its default sink, on a
// unix socket in a temporary folder. While it lives, this process's clients reach it through
// PULSE_SERVER, with HOME and XDG_RUNTIME_DIR in the same folder.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(PulseServer const&) = delete;
    PulseServer& operator=(PulseServer const&) = delete;

    // Ends the server at once (SIGKILL to its pid) and waits for it.
    void kill();

    std::string const& address() const { return mAddress; }
    std::string const& folder() const { return mFolder.path(); }

private:
    friend class FrozenServer;

    void stop(int signal);

    base::core::testing::TempDirectory mFolder;
    std::string mAddress;
    pid_t mPid;
    std::vector<std::pair<std::string, std::string>> mSavedEnvironment;
};

// Holds the server stopped (SIGSTOP), as a server that hangs is, until thawed or destroyed: it
// always lets the server go on, so that the server's own end never waits on a stopped process.
class FrozenServer {
public:
    explicit FrozenServer(PulseServer const& server);
    ~FrozenServer() { thaw(); }
    FrozenServer(FrozenServer const&) = delete;
    FrozenServer& operator=(FrozenServer const&) = delete;

    // Lets the server go on (SIGCONT); again later does nothing. Any thread may call it.
    void thaw();

private:
    pid_t mPid;
    std::atomic<bool> mFrozen;
};

// Runs a program with the server's client environment to its end; its standard output.
std::string runPulseClient(std::vector<std::string> const& argv);

// Records the null sink's monitor with parec, bit-exact float stereo frames, into a file that
// the test reads while it grows.
class MonitorRecorder {
public:
    explicit MonitorRecorder(PulseServer const& server);
    ~MonitorRecorder();
    MonitorRecorder(MonitorRecorder const&) = delete;
    MonitorRecorder& operator=(MonitorRecorder const&) = delete;

    // Interleaved left, right samples of the whole frames recorded so far. Each call reads only
    // what was added since the last: tests ask again and again while the recording grows.
    std::vector<float> const& samples() const;
    size_t frames() const { return samples().size() / 2; }

private:
    std::string mPath;
    pid_t mPid;
    mutable std::vector<float> mSamples;
    mutable std::string mPartialFrame;  // bytes of a frame that is not complete yet
    mutable uint64_t mBytesRead = 0;
};

}  // namespace zul::preferences::testing
