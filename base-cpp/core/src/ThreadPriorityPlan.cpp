/*
 * Turns a thread priority value from 0 to 7, together with the process's nice and realtime
 * resource limits, into a plan: the nice value, scheduling policy, realtime priority and an
 * optional I/O priority class and level. It only computes the plan, and the caller applies it.
 * Values 0 to 2 take the strongest nice level the limit allows, 0 and 1 add SCHED_FIFO, 4 to 6 use
 * SCHED_BATCH, and 7 uses SCHED_IDLE.
 */
#include "base/core/ThreadPriorityPlan.h"

#include <sched.h>

#include <algorithm>

namespace base::core {

namespace {

// The largest values the kernel makes use of: RLIMIT_NICE 40 allows nice -20, and SCHED_FIFO
// priorities end at 99.
constexpr int32_t UNLIMITED_NICE_LIMIT = 40;
constexpr int32_t UNLIMITED_REALTIME_LIMIT = 99;

// RLIM_INFINITY becomes the given cap. Any other limit is narrowed to 32 bits as it stands.
int32_t limitAsInt32(rlim_t limit, int32_t unlimited) {
    return limit == RLIM_INFINITY ? unlimited : static_cast<int32_t>(limit);
}

// The nice level c (the nice value is 20 - c) for the values 3 to 7.
int weakerNiceLevel(unsigned value, int32_t L) {
    // With L at most 20, the levels fall linearly from near L down to 1. For L = 20: value 3 gives
    // 4*19/5+1 = 16 (nice 4), 4 gives 12 (nice 8), 5 gives 8 (nice 12) and 6 gives 4 (nice 16).
    if (L <= 20) {
        switch (value) {
        case 3: return 4 * (L - 1) / 5 + 1;
        case 4: return 3 * (L - 1) / 5 + 1;
        case 5: return 2 * (L - 1) / 5 + 1;
        case 6: return (L - 1) / 5 + 1;
        default: return 1;
        }
    }
    switch (value) {
    // Above 20, value 3 lies halfway between 20 and L: with L = 40 it gives 30, which is nice -10.
    case 3: return (L - 20) / 2 + 20;
    case 4: return 20;
    case 5: return 14;
    case 6: return 7;
    default: return 1;
    }
}

}  // namespace

ThreadPriorityPlan planThreadPriority(unsigned value, rlim_t niceSoftLimit, rlim_t niceHardLimit,
                                      rlim_t realtimeHardLimit) {
    // When both nice limits are 0, L is taken as 20, so values 0 to 2 ask for nice 0 rather than a
    // negative value.
    int32_t const L = niceSoftLimit == 0 && niceHardLimit == 0 ? 20 : limitAsInt32(niceHardLimit, UNLIMITED_NICE_LIMIT);
    int32_t const R = limitAsInt32(realtimeHardLimit, UNLIMITED_REALTIME_LIMIT);
    // Capped at 60. Value 1 uses 10 less: a realtime limit of 99 gives 60 and 50.
    int32_t const strongestRealtime = std::min<int32_t>(R, 60);

    // Starts from ordinary scheduling with no I/O change. Each case below sets the nice value and
    // only the fields it needs.
    ThreadPriorityPlan plan{L, 20, SCHED_OTHER, 0, false, IOPriorityClass::NONE, 0};
    // Nice level c means nice value 20 - c, so level 40 is nice -20 and level 1 is nice 19.
    auto niceLevel = [&](int c) { plan.niceValue = 20 - c; };
    auto io = [&](IOPriorityClass ioClass, int level) {
        plan.changesIOPriority = true;
        plan.ioClass = ioClass;
        plan.ioLevel = level;
    };
    switch (value) {
    case 0:
        niceLevel(L);
        plan.policy = SCHED_FIFO;
        plan.realtimePriority = strongestRealtime;
        io(IOPriorityClass::BE, 0);
        break;
    case 1:
        niceLevel(L);
        plan.policy = SCHED_FIFO;
        plan.realtimePriority = strongestRealtime - 10;
        io(IOPriorityClass::BE, 0);
        break;
    case 2:
        niceLevel(L);
        io(IOPriorityClass::BE, 0);
        break;
    case 3:
        niceLevel(weakerNiceLevel(value, L));
        io(IOPriorityClass::BE, 2);
        break;
    case 4:
    case 5:
        niceLevel(weakerNiceLevel(value, L));
        plan.policy = SCHED_BATCH;
        break;
    case 6:
        niceLevel(weakerNiceLevel(value, L));
        plan.policy = SCHED_BATCH;
        io(IOPriorityClass::IDLE, 0);
        break;
    case 7:
        niceLevel(1);
        plan.policy = SCHED_IDLE;
        io(IOPriorityClass::IDLE, 0);
        break;
    // Any value above 7 gets level 0, that is nice value 20, under ordinary scheduling.
    default:
        niceLevel(0);
        break;
    }
    return plan;
}

}  // namespace base::core
