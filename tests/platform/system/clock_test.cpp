/*
 * Checks sleeping and the microsecond clock against real time, with Timing_Init called before the
 * first reading in each test.
 */
#include "platform/system/clock.h"

#include <gtest/gtest.h>

TEST(SleepMicroseconds, ZeroAndNegativeReturnAtOnce)
{
    Timing_Init();
    int64_t start = MicrosecondClock();
    SleepMicroseconds(0, false);
    SleepMicroseconds(-5, true);
    EXPECT_LT(MicrosecondClock() - start, 1000);
}

TEST(SleepMicroseconds, PreciseSleepBelowTheMarginPollsWithThePump)
{
    // Static, so the lambda can count into it without a capture.
    static int pumped = 0;
    SetSleepMessagePump([] { ++pumped; });
    Timing_Init();
    int64_t start = MicrosecondClock();
    SleepMicroseconds(5000, true);
    int64_t elapsed = MicrosecondClock() - start;
    // Taken out before the checks, so later sleeps no longer reach this counter.
    SetSleepMessagePump(nullptr);
    EXPECT_GE(elapsed, 5000);
    EXPECT_GT(pumped, 1);
}

TEST(MicrosecondClock, NeverGoesBackwards)
{
    Timing_Init();
    int64_t previous = MicrosecondClock();
    for (int i = 0; i < 1000; ++i) {
        int64_t now = MicrosecondClock();
        ASSERT_GE(now, previous);
        previous = now;
    }
}
