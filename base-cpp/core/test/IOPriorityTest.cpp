/*
 * Tests setIOPriority on Linux, reading the result back with the ioprio_get system call. One test
 * changes priorities in a worker thread to show that only the calling thread is affected. The
 * others run a probe, as uid 65534 through setpriv when root is available, and inspect the single
 * log line printed when the kernel refuses the realtime class, including under a generated Latin-1
 * locale, plus the quiet mode and the abort on an unknown class.
 */
#include "base/core/IOPriority.h"

#include "ChildProcess.h"
#include "GeneratedLocale.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace base::core {
namespace {

using testing::ChildResult;
using testing::runChild;

// Passing who = 1 (IOPRIO_WHO_PROCESS) with a thread id reads that thread's priority, encoded as
// the class shifted left 13 bits with the level in the low bits.
int currentIOPriority() { return static_cast<int>(syscall(SYS_ioprio_get, 1, gettid())); }

TEST(IOPriority, SetsClassAndLevelOfTheCallingThreadOnly) {
    std::thread worker([] {
        setIOPriority(IOPriorityClass::BE, 5, false, true);
        // BE is class 2, so level 5 reads back as (2 << 13) | 5 = 16389.
        EXPECT_EQ(currentIOPriority(), (2 << 13) | 5);
        setIOPriority(IOPriorityClass::IDLE, 0, true, true);
        // The IDLE class is class 3 and takes no level, so the level bits stay 0.
        EXPECT_EQ(currentIOPriority(), 3 << 13);
    });
    int const before = currentIOPriority();
    worker.join();
    // Whether the worker had already changed its own priority or not, the main thread's value
    // stays the same.
    EXPECT_EQ(currentIOPriority(), before);
}

// The realtime class needs privileges: as uid 65534 every realtime level is refused, so the
// fallback finds nothing and the one failure line has no fallback part.
TEST(IOPriority, RefusedRequestIsLoggedOnceWithoutFallback) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as uid 65534";
    ChildResult const result = runChild({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         CORE_IPC_PROBE, "io-priority", "1", "0", "fallback"});
    std::string const line = result.out;
    EXPECT_NE(line.find("error] ioprio_set(PROCESS, "), std::string::npos) << line;
    EXPECT_NE(line.find(", RT | 0) failed:Operation not permitted\n"), std::string::npos) << line;
    EXPECT_EQ(line.find("fall back"), std::string::npos);
    // Exactly one newline means a single log line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

// Under a Latin-1 locale the system's error text is not UTF-8; the refusal is still one log line
// (the text read as Latin-1), not an exception out of the call.
TEST(IOPriority, RefusalUnderALatin1LocaleIsLogged) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as uid 65534";
    // GeneratedLocale builds the locale with localedef into a folder that the probe receives
    // through LOCPATH.
    testing::GeneratedLocale const locale("fr_FR", "ISO-8859-1");
    if (!locale.made())
        GTEST_SKIP() << "localedef could not make " << locale.name();
    ChildResult const result = runChild({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         CORE_IPC_PROBE, "io-priority", "1", "0", "nofallback"},
                                        {"LOCPATH=" + locale.folder(), "PROBE_LOCALE=" + locale.name()});
    ASSERT_TRUE(result.exitedWith(0)) << result.out << result.err;
    std::string const line = result.out;
    EXPECT_NE(line.find(", RT | 0) failed:"), std::string::npos) << line;
    // When the locale has no translation, the English text appears and there is nothing further to
    // check.
    bool const translated = line.find("Operation not permitted") == std::string::npos;
    if (translated) {
        EXPECT_NE(line.find("Op\xc3\xa9ration"), std::string::npos) << line;
    }
}

TEST(IOPriority, QuietRequestLogsNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as uid 65534";
    ChildResult const result = runChild({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         CORE_IPC_PROBE, "io-priority", "1", "4", "quiet"});
    // In quiet mode the refused realtime request prints nothing at all.
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.exitedWith(0));
}

TEST(IOPriority, UnknownClassIsUnreachable) {
    // Class 5 lies outside the known classes; the probe needs no privileges here and must abort
    // with "Unreachable" on stderr.
    ChildResult const result = runChild({CORE_IPC_PROBE, "io-priority", "5", "0", "fallback"});
    EXPECT_TRUE(result.killedBy(SIGABRT));
    EXPECT_NE(result.err.find("Unreachable"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace base::core
