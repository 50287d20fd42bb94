/*
 * Reads the wall clock and the monotonic clock as millisecond or nanosecond counts. It also
 * measures time since application start against a monotonic reading that a function-local static
 * takes once. A namespace-scope object forces that reading during static initialisation, so
 * elapsed values count from library load rather than from the first query. An elapsed span can be
 * rendered as unpadded hours:minutes:seconds.milliseconds text.
 */
#include "base/core/Clock.h"

#include "base/core/StringBuilder.h"
#include "ElapsedTimeFormat.h"

#include <sys/time.h>
#include <time.h>

namespace base::core {

namespace {

int64_t monotonicNanos() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanosecond scale: 2 s and 500 ns give 2000000500.
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Taken once, on first use; the initialiser below makes that the library's load at the latest.
int64_t applicationStartNanos() {
    static int64_t const start = monotonicNanos();
    return start;
}

struct ApplicationStartInitialiser {
    ApplicationStartInitialiser() { applicationStartNanos(); }
} const applicationStartInitialiser;

uint64_t nanosSinceApplicationStart() {
    // Both readings come from the same monotonic clock and the start is taken first, so the
    // difference never goes below zero.
    return static_cast<uint64_t>(monotonicNanos()) - static_cast<uint64_t>(applicationStartNanos());
}

}  // namespace

int64_t currentTimeMillis() {
    timeval now;
    ::gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

int64_t monotonicTimeMillis() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The flag is ignored; every call reads the monotonic clock.
int64_t getHighResolutionClockTimeNanos(bool) { return monotonicNanos(); }

int64_t getTimeMicrosSinceApplicationStart() { return static_cast<int64_t>(nanosSinceApplicationStart() / 1000); }

String formatElapsedNanos(uint64_t elapsed) {
    uint64_t const millis = elapsed / 1000000;
    StringBuilder text;
    // Example: 3723004000000 ns is 3723004 ms, which gives [1:2:3.4].
    text + "[" + static_cast<unsigned long>(millis / 3600000) + ":" + static_cast<unsigned long>(millis / 60000 % 60)
        + ":" + static_cast<unsigned long>(millis / 1000 % 60) + "." + static_cast<unsigned long>(millis % 1000) + "]";
    return String(text);
}

String getTimeMicrosSinceApplicationStartFormatted() { return formatElapsedNanos(nanosSinceApplicationStart()); }

}  // namespace base::core
