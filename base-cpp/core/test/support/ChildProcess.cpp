/*
 * Starts a program in its own process group with its standard streams on pipes and an environment
 * derived from the current one. readOutputLine takes standard output a line at a time, buffering
 * the rest in mPendingOut; finish writes the input, closes standard input, drains both outputs
 * until they close or the deadline passes, and reaps the child. The destructor kills and finishes
 * a child still running.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace base::core::testing {

namespace {

constexpr std::chrono::seconds FINISH_TIMEOUT{120};

// Copies the environment, then for each change drops every entry of that name and adds the change
// back only if it has '=': "LANG=C" replaces LANG, and a bare "LANG" removes it.
std::vector<std::string> mergedEnvironment(std::vector<std::string> const& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e)
        result.emplace_back(*e);
    for (std::string const& change : changes) {
        std::string const name = change.substr(0, change.find('='));
        for (auto it = result.begin(); it != result.end();)
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? result.erase(it) : it + 1;
        if (change.find('=') != std::string::npos)
            result.push_back(change);
    }
    return result;
}

// A null-terminated array whose pointers point into texts, so texts must outlive it unchanged.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& t : texts)
        result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

// Setting -1 makes a second close a no-op and ends finish's drain loop once both outputs are
// closed.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

bool ChildResult::exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool ChildResult::killedBy(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

ChildProcess::ChildProcess(std::vector<std::string> const& argv, std::vector<std::string> const& environment) {
    // O_CLOEXEC keeps stray pipe ends out of the child, so only its copies on 0, 1 and 2 survive
    // and closing mIn does give it end of file.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = mergedEnvironment(environment);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);
    // Its own process group, so that a hung child is stopped together with what it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid the group id, which kill(-mPid, ...) then reaches.
    posix_spawnattr_setpgroup(&attributes, 0);
    int const result = ::posix_spawnp(&mPid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // With the child's ends closed here, reads see end of file once the child and its group close
    // theirs.
    mIn = in[1];
    mOut = out[0];
    mErr = err[0];
    if (result != 0) {
        mPid = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(result));
    }
}

ChildProcess::~ChildProcess() {
    if (mPid > 0) {
        ::kill(-mPid, SIGKILL);
        finish();
    }
    closeFd(mIn);
    closeFd(mOut);
    closeFd(mErr);
}

// Returns a buffered line first; otherwise polls for at most the time left and appends up to 4096
// bytes. With "a\nb" buffered it returns "a" and keeps "b"; at end of file a partial line stays
// buffered.
bool ChildProcess::readOutputLine(std::string& line, std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::size_t const end = mPendingOut.find('\n');
        if (end != std::string::npos) {
            line = mPendingOut.substr(0, end);
            mPendingOut.erase(0, end + 1);
            return true;
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{mOut, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        ssize_t const got = ::read(mOut, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        mPendingOut.append(buffer, static_cast<std::size_t>(got));
    }
}

void ChildProcess::closeInput() { closeFd(mIn); }

ChildResult ChildProcess::finish(std::string const& input) {
    ChildResult result;
    // A partial write resumes where it stopped; a failed write drops the rest of the input.
    if (mIn >= 0 && !input.empty()) {
        std::size_t done = 0;
        while (done < input.size()) {
            ssize_t const n = ::write(mIn, input.data() + done, input.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    closeInput();
    result.out = mPendingOut;
    mPendingOut.clear();
    // Both pipes are drained together, so a child that fills one of them never blocks. A child
    // that has not finished by the deadline is killed with its process group.
    auto const deadline = std::chrono::steady_clock::now() + FINISH_TIMEOUT;
    while (mOut >= 0 || mErr >= 0) {
        pollfd fds[2] = {{mOut, POLLIN, 0}, {mErr, POLLIN, 0}};
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // After the deadline poll does not wait, so output already waiting is still read; ready is
        // 0 only when nothing came by the deadline.
        int const ready = ::poll(fds, 2, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0) {
            if (mPid > 0)
                ::kill(-mPid, SIGKILL);
            result.err += "\n[killed after the test's deadline]\n";
            closeFd(mOut);
            closeFd(mErr);
            break;
        }
        // A hang-up shows in revents, so the read returns 0 and closes that stream; poll skips
        // descriptors of -1.
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t const got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0)
                closeFd(i == 0 ? mOut : mErr);
            else
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
        }
    }
    if (mPid > 0) {
        // Retried on EINTR; setting mPid to -1 afterwards keeps the destructor from killing or
        // waiting again.
        while (::waitpid(mPid, &result.status, 0) < 0 && errno == EINTR) {
        }
        mPid = -1;
    }
    return result;
}

ChildResult runChild(std::vector<std::string> const& argv, std::vector<std::string> const& environment,
                     std::string const& input) {
    ChildProcess child(argv, environment);
    return child.finish(input);
}

}  // namespace base::core::testing
