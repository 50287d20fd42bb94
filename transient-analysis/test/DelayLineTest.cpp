/*
 * Checks DelayLine and RunningAverage against plain std::deque models. For DelayLine it covers the
 * ring size chosen at init, output delayed by `delay` pushes with zeros first, a write position
 * that stays put while the pushed values equal the tap, and reads further back through storedBack.
 * For RunningAverage it covers the ramp from zeros and the mean over its window.
 */
#include "DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

namespace {

TEST(DelayLine, SizeIsPowerOfTwoAtLeastSixteen) {
    struct SizeCase { uint32_t delay, maxDelay, size; };
    // The size is the smallest power of two that is at least 16 and at least maxDelay, not delay:
    // 17 gives 32, 2049 gives 4096, and delay 100 with maxDelay 2048 gives 2048.
    SizeCase const cases[] = {{1, 1, 16}, {16, 16, 16}, {17, 17, 32}, {24, 24, 32}, {100, 100, 128},
                              {200, 200, 256}, {100, 2048, 2048}, {100, 2049, 4096}};
    for (auto const& c : cases) {
        DelayLine line;
        line.init(c.delay, c.maxDelay, 1);
        EXPECT_EQ(line.getSize(), c.size) << c.maxDelay;
        EXPECT_EQ(line.getDelay(), c.delay);
    }
}

TEST(DelayLine, FullLengthDelayReturnsZerosThenTheInput) {
    DelayLine line;
    line.init(16, 16, 1);
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(line.push(1.0f), 0.0f) << k;
    for (int k = 17; k <= 40; ++k)
        EXPECT_EQ(line.push(1.0f), 1.0f) << k;
}

TEST(DelayLine, StopsWritingAfterARingLengthOfValuesEqualToTheTap) {
    DelayLine line;
    line.init(16, 16, 1);
    for (int k = 1; k <= 16; ++k) {
        line.push(0.0f);
        // Pushes 1 to 15 leave the position at 1 to 15, and push 16 wraps it to 0.
        EXPECT_EQ(line.getWritePos(), uint32_t(k % 16)) << k;
    }
    // All 16 slots now hold 0 and each push is 0, so the position stays at 0; the 2.0 differs, is
    // written at slot 0 and moves the position to 1.
    for (int k = 17; k <= 40; ++k) {
        line.push(0.0f);
        EXPECT_EQ(line.getWritePos(), 0u) << k;
    }
    line.push(2.0f);
    EXPECT_EQ(line.getWritePos(), 1u);
}

// Against a plain queue: push returns the value of `delay` pushes earlier, also across long
// constant runs where the ring stops writing, and with NaN (never equal to the tap).
TEST(DelayLine, MatchesAQueueModelAcrossConstantRuns) {
    struct LineCase { uint32_t delay, maxDelay; };
    for (auto const& c : {LineCase{100, 2048}, LineCase{100, 100}, LineCase{16, 16}, LineCase{24, 24}}) {
        SCOPED_TRACE(c.delay);
        DelayLine line;
        line.init(c.delay, c.maxDelay, 1);
        std::deque<float> model(c.delay, 0.0f);
        std::mt19937 random(5);
        for (int run = 0; run < 200; ++run) {
            // Values from 0 to 3 make runs of equal pushes up to 399 long, longer than the 16-,
            // 32- and 128-slot rings; every 17th run is NaN.
            float const value = run % 17 == 3 ? NAN : float(random() % 4);
            int const length = int(random() % 400);
            for (int k = 0; k < length; ++k) {
                float const expected = model.front();
                model.pop_front();
                model.push_back(value);
                float const tap = line.push(value);
                if (std::isnan(expected))
                    ASSERT_TRUE(std::isnan(tap));
                else
                    ASSERT_EQ(tap, expected) << "run " << run << " push " << k;
            }
        }
    }
}

TEST(DelayLine, StoredBackReadsEarlierPushes) {
    DelayLine line;
    line.init(100, 2048, 1);
    // The values 1 to 3000 are all distinct; back 1 is the latest push, 3000, and back 1200
    // reaches past the delay of 100 but stays within the 2048-slot ring.
    for (int k = 1; k <= 3000; ++k)
        line.push(float(k));
    for (uint32_t back = 1; back <= 1200; ++back)
        ASSERT_EQ(line.storedBack(back), float(3001 - back)) << back;
}

TEST(RunningAverage, RampsUpOverItsLengthThenHoldsTheConstant) {
    RunningAverage average;
    average.init(24);
    // The storage rounds 24 up to 32, but the mean divides by 24, so it starts from zeros and
    // ramps: step 12 of 0.5 gives 0.5 × 12 / 24 = 0.25.
    EXPECT_EQ(average.getSize(), 32u);
    float const c = 0.5f;
    for (int k = 1; k <= 24; ++k)
        EXPECT_FLOAT_EQ(average.step(c), c * float(k) / 24.0f) << k;
    for (int k = 25; k <= 100; ++k)
        EXPECT_FLOAT_EQ(average.step(c), c) << k;
}

TEST(RunningAverage, IsTheMeanOfTheLastLengthValues) {
    RunningAverage average;
    average.init(200);
    std::deque<float> window;
    std::mt19937 random(9);
    for (int k = 0; k < 5000; ++k) {
        float const x = float(random() % 1000) / 1000.0f;
        window.push_back(x);
        if (window.size() > 200)
            window.pop_front();
        double sum = 0.0;
        for (float v : window)
            sum += v;
        ASSERT_NEAR(average.step(x), sum / 200.0, 1e-3) << k;
    }
}

}  // namespace
