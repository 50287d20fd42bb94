/*
 * Runs a private PulseAudio daemon for the tests out of a temporary folder, with a stereo float
 * null sink named testsink and a unix socket, and points HOME, XDG_RUNTIME_DIR and PULSE_SERVER at
 * it until the PulseServer is destroyed. Every child process here, whether the daemon, a client or
 * the recorder, is started by spawnWithOutput, which writes its output to a file. FrozenServer
 * suspends the daemon with SIGSTOP until thaw sends SIGCONT. runPulseClient runs a command to its
 * end and returns what it printed. MonitorRecorder captures the sink's monitor with parec into a
 * file, and samples() turns that file into stereo float frames a piece at a time.
 */
#include "PulseServer.h"

#include "WaitFor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fstream>
#include <stdexcept>

namespace zul::preferences::testing {

using base::core::testing::waitFor;
using base::core::testing::writeFileBytes;

namespace {

// Starts argv with standard output and standard error in the file at outputPath. The child ends
// with this process, so a test that crashes leaves no server or recorder behind.
pid_t spawnWithOutput(std::vector<std::string> const& argv, std::string const& outputPath) {
    // The pointers refer into argv's strings, so argv must outlive execvp. The const_cast is there
    // because execvp takes char pointers.
    std::vector<char*> args;
    for (std::string const& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The file is opened before fork. Because of O_CLOEXEC, only the dup2 copies on descriptors 1
    // and 2 survive into the new program, and the parent closes its own copy after fork.
    int const output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0)
        throw std::runtime_error("cannot create " + outputPath + ": " + std::strerror(errno));
    // The pid is taken before fork so the child can tell whether its parent is still the process
    // that started it.
    pid_t const parent = ::getpid();
    pid_t const pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would never arrive, so the
        // child leaves with 127 instead of running on.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(output, 1);
        ::dup2(output, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(output);
    // The file descriptor is closed before a failed fork is reported, so neither path leaks it.
    if (pid < 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
    return pid;
}

// The probe succeeds only once the daemon listens on the socket. If socket fails, connect on -1
// fails too, and the result is false. The zeroed address keeps a truncated path terminated.
bool acceptsConnections(std::string const& socketPath) {
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    bool const connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// The state letter of a process in /proc/PID/stat: 'T' once a SIGSTOP has taken hold.
char processState(pid_t pid) {
    // The process name in the stat line may hold spaces or ')', so the state is found two
    // characters after the last ')'. For example, "1234 (pulseaudio) T 1" yields 'T'. An
    // unreadable file or a line that is too short yields '?'.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t const nameEnd = line.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? '?' : line[nameEnd + 2];
}

// waitpid blocks until the child has ended, and it reaps the child so no zombie is left.
void endChild(pid_t pid, int signal) {
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

// The script loads a 48 kHz stereo float32 null sink without rewinds, a native socket that allows
// anonymous clients, and makes that sink the default.
PulseServer::PulseServer() : mAddress("unix:" + mFolder.file("native")), mPid(-1) {
    std::string const& folder = mFolder.path();
    writeFileBytes(mFolder.file("test.pa"),
                   "load-module module-null-sink sink_name=testsink format=float32le rate=48000 channels=2 "
                   "norewinds=1\n"
                   "load-module module-native-protocol-unix socket=" + folder + "/native auth-anonymous=1\n"
                   "set-default-sink testsink\n");
    // An unset variable is saved as an empty string, so the destructor unsets it again. A variable
    // that was set to empty is also unset on restore.
    for (auto const& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"HOME", folder}, {"XDG_RUNTIME_DIR", folder}, {"PULSE_SERVER", mAddress}}) {
        char const* const old = std::getenv(name.c_str());
        mSavedEnvironment.emplace_back(name, old ? old : "");
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The daemon ignores the default configuration (-n), stays in the foreground, never exits when
    // idle, and neither uses memfd nor writes a pid file.
    mPid = spawnWithOutput({"pulseaudio", "-n", "-F", mFolder.file("test.pa"), "--daemonize=no",
                            "--exit-idle-time=-1", "--disallow-exit", "--enable-memfd=no", "--use-pid-file=no"},
                           mFolder.file("server.log"));
    if (!waitFor([&] { return acceptsConnections(mFolder.file("native")); }))
        throw std::runtime_error("the PulseAudio server did not come up");
}

PulseServer::~PulseServer() {
    stop(SIGTERM);
    for (auto const& [name, value] : mSavedEnvironment) {
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
}

// stop sets mPid to -1, so after kill the destructor sends nothing and waits for nothing.
void PulseServer::kill() { stop(SIGKILL); }

void PulseServer::stop(int signal) {
    if (mPid > 0)
        endChild(mPid, signal);
    mPid = -1;
}

// mFrozen starts as true, so a failed stop check below can still thaw the daemon.
FrozenServer::FrozenServer(PulseServer const& server) : mPid(server.mPid), mFrozen(true) {
    if (::kill(mPid, SIGSTOP) != 0)
        throw std::runtime_error(std::string("cannot stop the PulseAudio server: ") + std::strerror(errno));
    // The signal takes hold asynchronously: a client must not reach a server still running.
    if (!waitFor([&] { return processState(mPid) == 'T'; })) {
        thaw();
        throw std::runtime_error("the PulseAudio server did not stop");
    }
}

// exchange makes SIGCONT go out at most once, however often thaw is called.
void FrozenServer::thaw() {
    if (mFrozen.exchange(false))
        ::kill(mPid, SIGCONT);
}

// The child's exit status is ignored. The caller gets standard output and standard error together,
// as written to the file.
std::string runPulseClient(std::vector<std::string> const& argv) {
    base::core::testing::TempDirectory folder;
    pid_t const pid = spawnWithOutput(argv, folder.file("out"));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return base::core::testing::readFileBytes(folder.file("out"));
}

// exec makes parec replace the shell, so mPid is parec's own pid and the SIGTERM in the destructor
// reaches it. With stderr discarded, the file holds only raw audio.
MonitorRecorder::MonitorRecorder(PulseServer const& server)
    : mPath(server.folder() + "/monitor.raw"),
      mPid(spawnWithOutput({"sh", "-c",
                            "exec parec --raw --format=float32le --rate=48000 --channels=2 -d testsink.monitor "
                            "2>/dev/null"},
                           mPath)) {}

MonitorRecorder::~MonitorRecorder() { endChild(mPid, SIGTERM); }

// Each call reads only what was added since the last one, starting from mBytesRead and after any
// bytes of an unfinished frame kept from before. Only whole 8-byte stereo frames are appended. For
// example, 20 new bytes add 4 samples and keep 4 bytes for the next call.
std::vector<float> const& MonitorRecorder::samples() const {
    std::ifstream in(mPath, std::ios::binary);
    in.seekg(std::streamoff(mBytesRead));
    std::string bytes = mPartialFrame;
    char buffer[1 << 16];
    // The gcount test also takes in the final short read, which sets the fail bit.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, size_t(in.gcount()));
        mBytesRead += uint64_t(in.gcount());
    }
    // The byte count is rounded down to whole frames of two floats.
    size_t const whole = bytes.size() / (2 * sizeof(float)) * (2 * sizeof(float));
    size_t const before = mSamples.size();
    mSamples.resize(before + whole / sizeof(float));
    if (whole > 0)
        std::memcpy(mSamples.data() + before, bytes.data(), whole);
    mPartialFrame = bytes.substr(whole);
    return mSamples;
}

}  // namespace zul::preferences::testing
