/*
 * Tests clock helpers: a formatter for elapsed nanoseconds, monotonic and wall-clock readings
 * checked against the system calls, and the time counted since application start.
 */
#include "base/core/Clock.h"
#include "../src/ElapsedTimeFormat.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <time.h>

namespace base::core {
namespace {

TEST(Clock, FormatsTheTimeSinceStartWithoutPadding) {
    struct Case {
        uint64_t nanos;
        char const* text;
    };
    // The last field is a whole count of milliseconds printed without padding. So 61.05 s prints
    // as "1.50", and 3723.007 s is 1 h 2 min 3 s 7 ms, printed "[1:2:3.7]". Hours do not wrap at
    // 24.
    Case const cases[] = {
        {0, "[0:0:0.0]"},
        {61500000000ull, "[0:1:1.500]"},
        {61050000000ull, "[0:1:1.50]"},
        {3723007000000ull, "[1:2:3.7]"},
        {999999ull, "[0:0:0.0]"},  // fractions of a millisecond are dropped
        {100ull * 3600 * 1000000000ull + 59999000000ull, "[100:0:59.999]"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatElapsedNanos(c.nanos), String(c.text));
    }
}

TEST(Clock, ReadsTheMonotonicAndWallClocks) {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Read before any of the library's clocks, so each later reading must be at least this value.
    int64_t const before = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    int64_t const a = getHighResolutionClockTimeNanos(false);
    int64_t const b = getHighResolutionClockTimeNanos(true);
    int64_t const millis = monotonicTimeMillis();
    int64_t const c = getHighResolutionClockTimeNanos(false);
    EXPECT_LE(before, a);
    EXPECT_LE(a, b);  // the argument chooses no other clock
    EXPECT_LE(b, c);
    // millis is read between b and c, so it must lie within their range once converted to
    // milliseconds.
    EXPECT_GE(millis, b / 1000000);
    EXPECT_LE(millis, c / 1000000);

    timeval wall;
    ::gettimeofday(&wall, nullptr);
    int64_t const wallMillis = int64_t(wall.tv_sec) * 1000 + wall.tv_usec / 1000;
    int64_t const ours = currentTimeMillis();
    EXPECT_GE(ours, wallMillis);
    // Read after the system wall clock and expected within one second of it.
    EXPECT_LT(ours - wallMillis, 1000);
}

TEST(Clock, CountsFromTheLibraryLoad) {
    int64_t const first = getTimeMicrosSinceApplicationStart();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, getTimeMicrosSinceApplicationStart());
    std::string const text = getTimeMicrosSinceApplicationStartFormatted().getStdString();
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.back(), ']');
}

}  // namespace
}  // namespace base::core
