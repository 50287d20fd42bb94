/*
 * Checks that planThreadPriority turns a priority value from 0 to 8 and the process's nice and
 * realtime resource limits into the expected nice value, scheduling policy, realtime priority and
 * I/O priority. It also runs a probe process that applies the plan to a real thread and prints
 * what the thread ended up with. The pure table tests run anywhere. The probe tests skip
 * themselves where the machine's privileges or limits make the expected result unreachable.
 */
#include "base/core/ThreadPriorityPlan.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <string>

namespace base::core {
namespace {

using testing::runChild;

// Resource limits handed to planThreadPriority; only the hard realtime limit is passed, as no soft
// one is needed.
struct Limits {
    rlim_t niceSoft;
    rlim_t niceHard;
    rlim_t realtimeHard;
};

// One row of the expectation table: inputs (limits and value) followed by every plan field that is
// compared.
struct PlanCase {
    char const* name;
    Limits limits;
    unsigned value;
    int nice;
    int policy;
    int realtime;
    bool changesIO;
    IOPriorityClass ioClass;
    int ioLevel;
};

constexpr IOPriorityClass BE = IOPriorityClass::BE;
constexpr IOPriorityClass IDLE = IOPriorityClass::IDLE;
constexpr IOPriorityClass NONE = IOPriorityClass::NONE;
constexpr Limits UNPRIVILEGED{0, 0, 0};
constexpr Limits RAISED{40, 40, 95};
constexpr Limits UNLIMITED{RLIM_INFINITY, RLIM_INFINITY, RLIM_INFINITY};

// Rows are grouped by effective nice limit L, so a single limit change shows up across all eight
// values at once.
PlanCase const kPlans[] = {
    // L = 20 (limits 0/0): nice 0, 0, 0, 4, 8, 12, 16, 19.
    {"0 unprivileged", UNPRIVILEGED, 0, 0, SCHED_FIFO, 0, true, BE, 0},
    {"1 unprivileged", UNPRIVILEGED, 1, 0, SCHED_FIFO, -10, true, BE, 0},
    {"2 unprivileged", UNPRIVILEGED, 2, 0, SCHED_OTHER, 0, true, BE, 0},
    {"3 unprivileged", UNPRIVILEGED, 3, 4, SCHED_OTHER, 0, true, BE, 2},
    {"4 unprivileged", UNPRIVILEGED, 4, 8, SCHED_BATCH, 0, false, NONE, 0},
    {"5 unprivileged", UNPRIVILEGED, 5, 12, SCHED_BATCH, 0, false, NONE, 0},
    {"6 unprivileged", UNPRIVILEGED, 6, 16, SCHED_BATCH, 0, true, IDLE, 0},
    {"7 unprivileged", UNPRIVILEGED, 7, 19, SCHED_IDLE, 0, true, IDLE, 0},
    // L = 40: nice -20, -20, -20, -10, 0, 6, 13, 19; realtime min(95, 60) = 60.
    {"0 raised", RAISED, 0, -20, SCHED_FIFO, 60, true, BE, 0},
    {"1 raised", RAISED, 1, -20, SCHED_FIFO, 50, true, BE, 0},
    {"2 raised", RAISED, 2, -20, SCHED_OTHER, 0, true, BE, 0},
    {"3 raised", RAISED, 3, -10, SCHED_OTHER, 0, true, BE, 2},
    {"4 raised", RAISED, 4, 0, SCHED_BATCH, 0, false, NONE, 0},
    {"5 raised", RAISED, 5, 6, SCHED_BATCH, 0, false, NONE, 0},
    {"6 raised", RAISED, 6, 13, SCHED_BATCH, 0, true, IDLE, 0},
    {"7 raised", RAISED, 7, 19, SCHED_IDLE, 0, true, IDLE, 0},
    // The hard limit decides, not the soft one; a low realtime limit is taken as it is.
    {"4 soft 0 hard 40", {0, 40, 30}, 4, 0, SCHED_BATCH, 0, false, NONE, 0},
    {"1 realtime limit 30", {0, 40, 30}, 1, -20, SCHED_FIFO, 20, true, BE, 0},
    {"3 L 10", {10, 10, 0}, 3, 12, SCHED_OTHER, 0, true, BE, 2},
    // Unlimited counts as the largest useful value, not as -1.
    {"0 unlimited", UNLIMITED, 0, -20, SCHED_FIFO, 60, true, BE, 0},
    {"1 unlimited", UNLIMITED, 1, -20, SCHED_FIFO, 50, true, BE, 0},
    {"3 unlimited", UNLIMITED, 3, -10, SCHED_OTHER, 0, true, BE, 2},
    {"6 unlimited", UNLIMITED, 6, 13, SCHED_BATCH, 0, true, IDLE, 0},
    // An invalid value: nice level 0 (nice 20, which the kernel clamps to 19), I/O unchanged.
    {"8", UNPRIVILEGED, 8, 20, SCHED_OTHER, 0, false, NONE, 0},
};

TEST(ThreadPriorityPlan, FollowsTheTable) {
    for (PlanCase const& c : kPlans) {
        SCOPED_TRACE(c.name);
        ThreadPriorityPlan const plan = planThreadPriority(c.value, c.limits.niceSoft, c.limits.niceHard, c.limits.realtimeHard);
        EXPECT_EQ(plan.niceValue, c.nice);
        EXPECT_EQ(plan.policy, c.policy);
        EXPECT_EQ(plan.realtimePriority, c.realtime);
        EXPECT_EQ(plan.changesIOPriority, c.changesIO);
        // Rows that leave I/O unchanged carry NONE and 0, and the plan's I/O fields are not
        // required to match them.
        if (c.changesIO) {
            EXPECT_EQ(plan.ioClass, c.ioClass);
            EXPECT_EQ(plan.ioLevel, c.ioLevel);
        }
    }
}

// The hard limit alone decides niceLimit: soft 0 with hard 40 yields 40, the same as unlimited,
// while 0/0 yields 20.
TEST(ThreadPriorityPlan, UnlimitedNiceLimitAllowsNiceMinus20) {
    EXPECT_EQ(planThreadPriority(0, RLIM_INFINITY, RLIM_INFINITY, 0).niceLimit, 40);
    EXPECT_EQ(planThreadPriority(0, 0, 0, 0).niceLimit, 20);
    EXPECT_EQ(planThreadPriority(0, 0, 40, 0).niceLimit, 40);
}

// The real calls run in a probe process, so that the test process keeps its own priority.
// Standard output (the report line and log lines), then standard error (assertion reports).
std::string priorityReport(std::string const& value, std::vector<std::string> extra = {}) {
    // CORE_IPC_PROBE names the probe executable; extra arguments follow the value, for example
    // "unlimited" to request a raised RLIMIT_RTPRIO first.
    std::vector<std::string> argv{CORE_IPC_PROBE, "priority", value};
    argv.insert(argv.end(), extra.begin(), extra.end());
    testing::ChildResult const result = runChild(argv);
    // A probe that reports it cannot raise a limit is accepted despite a nonzero exit, so the
    // caller can skip instead of failing.
    EXPECT_TRUE(result.exitedWith(0) || result.out.find("cannot raise") != std::string::npos)
        << result.out << result.err;
    // Joining both streams lets a single find cover the report, the log lines and any assertion
    // message.
    return result.out + result.err;
}

// "nice N policy P rt R io CLASS/LEVEL" as the probe's thread saw it.
std::string reportLine(std::string const& out) {
    std::size_t const start = out.find("nice ");
    // Without a report the whole output is returned, so a failed comparison shows everything the
    // probe wrote; a missing trailing newline makes the length huge, and substr then stops at the
    // end.
    return start == std::string::npos ? out : out.substr(start, out.find('\n', start) - start);
}

bool isRoot() { return geteuid() == 0; }

TEST(ThreadPriority, NiceValuesAndPoliciesAreApplied) {
    if (!isRoot())
        GTEST_SKIP() << "negative nice values need root";
    // This machine's limits are 0/0 (L = 20), and root may lower the nice value.
    EXPECT_EQ(reportLine(priorityReport("3")), "nice 4 policy " + std::to_string(SCHED_OTHER) + " rt 0 io 2/2");
    // Value 4 leaves I/O unchanged, so only the first 20 characters (nice, policy and rt) are
    // compared, and the inherited io field is ignored.
    EXPECT_EQ(reportLine(priorityReport("4")).substr(0, 20), "nice 8 policy " + std::to_string(SCHED_BATCH) + " rt 0");
    EXPECT_EQ(reportLine(priorityReport("6")), "nice 16 policy " + std::to_string(SCHED_BATCH) + " rt 0 io 3/0");
    EXPECT_EQ(reportLine(priorityReport("7")), "nice 19 policy " + std::to_string(SCHED_IDLE) + " rt 0 io 3/0");
}

TEST(ThreadPriority, RealtimeIsRefusedWithoutARaisedLimitAndTheRestStillApplies) {
    rlimit realtime;
    getrlimit(RLIMIT_RTPRIO, &realtime);
    // With a nonzero hard realtime limit, the plan would no longer ask for -10 and the refusal
    // under test would not occur.
    if (realtime.rlim_max != 0)
        GTEST_SKIP() << "this machine raises RLIMIT_RTPRIO";
    std::string const out = priorityReport("1");
    // R = 0 asks for realtime priority -10, which the system refuses.
    EXPECT_NE(out.find("error] Error setting realtime priority for thread to -10"), std::string::npos) << out;
    // After the refusal the thread stays at SCHED_OTHER with rt 0, yet the nice value and I/O
    // priority from the plan are still applied.
    EXPECT_EQ(reportLine(out), "nice 0 policy " + std::to_string(SCHED_OTHER) + " rt 0 io 2/0");
}

TEST(ThreadPriority, AudioValueRunsFifoAtFiftyWithARaisedLimit) {
    std::string const out = priorityReport("1", {"unlimited"});
    // Both a probe that could not raise the limit and a kernel that refuses FIFO scheduling mean
    // realtime cannot be tested here.
    if (out.find("cannot raise RLIMIT_RTPRIO") != std::string::npos
        || out.find("Error setting realtime priority") != std::string::npos)
        GTEST_SKIP() << "this machine allows no realtime scheduling: " << out;
    // With an unlimited realtime limit, value 1 yields FIFO at 50, as in the "1 unlimited" row.
    EXPECT_EQ(reportLine(out), "nice -20 policy " + std::to_string(SCHED_FIFO) + " rt 50 io 2/0");
}

TEST(ThreadPriority, InvalidValueAssertsAndLeavesTheThreadAtNice19) {
    std::string const out = priorityReport("8");
    EXPECT_NE(out.find("Unsupported operation: Unsupported thread priority"), std::string::npos) << out;
    // Only the first 17 characters are compared, "nice 19 policy " plus the one-digit SCHED_OTHER
    // and a space, because I/O is left as it was.
    EXPECT_EQ(reportLine(out).substr(0, 17), "nice 19 policy " + std::to_string(SCHED_OTHER) + " ");
}

}  // namespace
}  // namespace base::core
