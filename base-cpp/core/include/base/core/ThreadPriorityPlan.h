#pragma once

#include "base/core/IOPriority.h"

#include <sys/resource.h>

#include <cstdint>

namespace base::core {

// What a thread priority value asks of the system, given the process's resource limits.
struct ThreadPriorityPlan {
    int niceLimit;          // L: the kernel allows nice values down to 20 - L
    int niceValue;          // 20 - c, before the kernel clamps it to -20..19
    int policy;             // SCHED_FIFO, SCHED_OTHER, SCHED_BATCH or SCHED_IDLE
    int realtimePriority;   // for pthread_setschedparam
    bool changesIOPriority; // false: the I/O priority is left as it is
    IOPriorityClass ioClass;
    int ioLevel;
};

// The priority table as a pure function of the value (0 strongest .. 7 weakest) and the
// RLIMIT_NICE soft and hard limits and the RLIMIT_RTPRIO hard limit. An unlimited limit counts as
// the largest value the kernel can use (nice 40, realtime 99). A value above 7 gives nice level 0
// under SCHED_OTHER and leaves the I/O priority alone.
ThreadPriorityPlan planThreadPriority(unsigned value, rlim_t niceSoftLimit, rlim_t niceHardLimit,
                                      rlim_t realtimeHardLimit);

}  // namespace base::core
