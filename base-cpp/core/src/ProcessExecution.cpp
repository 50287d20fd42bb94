#include "base/core/ProcessExecution.h"

#include "base/core/ProcessException.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace base::core {

namespace {

// The argument vector of the new program: UTF-8 copies, null-terminated; freed with the object.
class ArgumentVector {
public:
    explicit ArgumentVector(std::vector<String> const& args) {
        mEntries.reserve(args.size() + 1);
        for (String const& arg : args)
            mEntries.push_back(strdup(arg.getStdString().c_str()));
        mEntries.push_back(nullptr);
    }
    ~ArgumentVector() {
        for (char* entry : mEntries)
            free(entry);
    }
    ArgumentVector(ArgumentVector const&) = delete;
    ArgumentVector& operator=(ArgumentVector const&) = delete;

    char* const* get() const { return mEntries.data(); }

private:
    std::vector<char*> mEntries;
};

// Runs in the child: nothing but the program start between fork and execvp.
[[noreturn]] void runProgram(ArgumentVector const& argv) {
    execvp(argv.get()[0], argv.get());
    _exit(255);
}

ProcessException waitFailure() {
    return ProcessException(StringBuilder() + "Could not wait for child process: " + getSystemError());
}

// Waits for a child; EINTR is no reason to stop waiting. False when the system has collected the
// child itself (the process ignores SIGCHLD), so that no status is left to read.
bool waitForChild(pid_t pid, int& status) {
    pid_t result;
    do {
        result = waitpid(pid, &status, 0);
    } while (result == 0 || (result < 0 && errno == EINTR));
    if (result < 0 && errno != ECHILD)
        throw waitFailure();
    return result >= 0;
}

}  // namespace

void exec(std::vector<String> const& args) {
    ArgumentVector const argv(args);
    // The program runs in a grandchild: the intermediate child ends at once and is collected here,
    // so the program's own end is collected by the system, and no zombie stays behind.
    pid_t const intermediate = fork();
    if (intermediate < 0)
        throw ProcessException("Error forking child process");
    if (intermediate == 0) {
        pid_t const program = fork();
        if (program == 0)
            runProgram(argv);
        _exit(program < 0 ? 1 : 0);
    }
    int status = 0;
    if (!waitForChild(intermediate, status))
        return;  // the system collected the intermediate child: the program counts as started
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw ProcessException("Error forking child process");
}

int execAndWait(std::vector<String> const& args) {
    ArgumentVector const argv(args);
    pid_t const pid = fork();
    if (pid < 0)
        throw ProcessException("Could not fork child process");
    if (pid == 0)
        runProgram(argv);
    int status = 0;
    if (!waitForChild(pid, status))
        throw waitFailure();
    int const signal = status & 0x7F;
    if (signal == 0)
        return (status >> 8) & 0xFF;
    if (signal == 0x7F)
        throw ProcessException("Process did not exit normally");
    if (status & 0x80)
        throw ProcessException(StringBuilder() + "Process crashed with signal " + signal);
    throw ProcessException(StringBuilder() + "Process terminated due to signal " + signal);
}

}  // namespace base::core
