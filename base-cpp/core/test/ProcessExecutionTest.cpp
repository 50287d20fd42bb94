#include "base/core/ProcessExecution.h"

#include "base/core/ProcessException.h"

#include "CoreTestSupport.h"
#include "TempDirectory.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace base::core {
namespace {

using testing::TempDirectory;
using testing::codePoints;
using testing::expectThrowsWithMessage;
using testing::readFileBytes;

std::vector<String> shell(std::string const& script) { return {String("sh"), String("-c"), String(script.c_str())}; }

TEST(ExecAndWait, ReturnsTheExitStatus) {
    EXPECT_EQ(execAndWait(shell("exit 3")), 3);
    EXPECT_EQ(execAndWait(shell("exit 0")), 0);
    EXPECT_EQ(execAndWait({String("true")}), 0);
}

TEST(ExecAndWait, MissingProgramExitsWith255) {
    EXPECT_EQ(execAndWait({String("no-such-program-anywhere")}), 255);
    // A program name with arguments in it is one name, not split.
    EXPECT_EQ(execAndWait({String("true --version")}), 255);
}

TEST(ExecAndWait, SignalEndsAreProcessExceptions) {
    expectThrowsWithMessage<ProcessException>([] { execAndWait(shell("kill -KILL $$")); },
                                              String("Process terminated due to signal 9"));
    expectThrowsWithMessage<ProcessException>([] { execAndWait(shell("kill -TERM $$")); },
                                              String("Process terminated due to signal 15"));
}

TEST(ExecAndWait, CoreDumpIsReportedAsCrash) {
    TempDirectory folder;
    // A core file needs a core limit and a writable working directory; where the system pipes
    // cores elsewhere the dump flag may not be set.
    std::string const script = "cd " + folder.path() + " && ulimit -c unlimited && exec sh -c 'kill -SEGV $$'";
    try {
        execAndWait(shell(script));
        ADD_FAILURE() << "no exception";
    } catch (ProcessException const& e) {
        std::string const message = e.getMessage().getStdString();
        if (message == "Process terminated due to signal 11")
            GTEST_SKIP() << "this system writes no core dump here";
        EXPECT_EQ(message, "Process crashed with signal 11");
    }
}

TEST(ExecAndWait, ArgumentsArriveUnchangedAsUtf8) {
    TempDirectory folder;
    std::string const out = folder.file("args");
    String const blanks("two words");
    String const accented = codePoints({0x68, 0xE9, 0x1F600});
    int const status = execAndWait({String("sh"), String("-c"), String("printf '%s\\n' \"$@\" > \"$0\""),
                                    String(out.c_str()), blanks, accented, String()});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFileBytes(out), "two words\nh\xC3\xA9\xF0\x9F\x98\x80\n\n");
}

bool waitForFile(std::string const& path) {
    return testing::waitFor([&] {
        struct stat status;
        return stat(path.c_str(), &status) == 0;
    });
}

TEST(Exec, ReturnsBeforeTheProgramRunsAndLeavesNoChildBehind) {
    TempDirectory folder;
    std::string const fifo = folder.file("go");
    std::string const done = folder.file("done");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    exec(shell("read line < " + fifo + "; echo finished > " + done));
    // exec has returned while the program still waits for its input.
    struct stat status;
    EXPECT_NE(stat(done.c_str(), &status), 0);
    // No child of ours exists: nothing is left to become a zombie.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Opening the pipe for writing succeeds once the program has opened it for reading.
    int fd = -1;
    testing::waitFor([&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
    ASSERT_GE(fd, 0) << "the program never read its input";
    EXPECT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    EXPECT_TRUE(waitForFile(done));
}

TEST(Exec, MissingProgramIsNoError) {
    exec({String("no-such-program-anywhere")});
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// With SIGCHLD ignored the system collects the intermediate child itself; the program still runs.
TEST(Exec, StartsTheProgramWhenSigchldIsIgnored) {
    TempDirectory folder;
    std::string const done = folder.file("done");
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGCHLD, SIG_IGN);
        try {
            exec(shell("echo started > " + done));
        } catch (ProcessException const&) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(waitForFile(done));
}

// Without a process to spare (a user at its process limit), both report the fork failure.
TEST(ProcessStart, ForkFailureIsAProcessException) {
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit none{0, 0};
        if (setgid(65534) != 0 || setuid(65534) != 0 || setrlimit(RLIMIT_NPROC, &none) != 0)
            _exit(2);
        int failures = 0;
        try {
            exec({String("true")});
        } catch (ProcessException const& e) {
            failures += e.getMessage() == "Error forking child process";
        }
        try {
            execAndWait({String("true")});
        } catch (ProcessException const& e) {
            failures += e.getMessage() == "Could not fork child process";
        }
        _exit(failures == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot switch to uid 65534 here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace base::core
