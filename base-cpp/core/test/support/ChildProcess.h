#pragma once

// Runs a program in a child process with pipes on its standard streams, for tests whose case needs
// a fresh process, another environment or user, or ends the process.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace base::core::testing {

struct ChildResult {
    int status = -1;  // as waitpid reports it
    std::string out;
    std::string err;

    bool exitedWith(int code) const;
    bool killedBy(int signal) const;
};

class ChildProcess {
public:
    // environment: "NAME=value" sets or replaces a variable, a bare "NAME" removes it; everything
    // else is inherited.
    ChildProcess(std::vector<std::string> const& argv, std::vector<std::string> const& environment = {});
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // One line of standard output without its line feed; false at the end or after the timeout.
    bool readOutputLine(std::string& line, std::chrono::milliseconds timeout);
    void closeInput();
    // Writes the input (then closes it), collects both outputs and waits for the exit; a child
    // still running after two minutes is killed with everything it started.
    ChildResult finish(std::string const& input = std::string());

private:
    pid_t mPid = -1;
    int mIn = -1;
    int mOut = -1;
    int mErr = -1;
    std::string mPendingOut;
};

// Runs the program to its end with the given input.
ChildResult runChild(std::vector<std::string> const& argv, std::vector<std::string> const& environment = {},
                     std::string const& input = std::string());

}  // namespace base::core::testing
