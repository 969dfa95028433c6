// The pacing decisions on their own: what a frame sleeps, how late frames and display changes
// are told apart, the timing error, the wait ring and the refresh rate to believe.
#include "gfx/device/frame_pacing.h"

#include <gtest/gtest.h>

namespace {

// Frame times are whole microseconds with the fraction cut off: 1000000 / 60 is 16666.67 and gives
// 16666. The refresh period keeps its fraction. A rate of 0 is answered with one second in both.
TEST(FramePacing, FrameTimeAndRefreshPeriod)
{
    EXPECT_EQ(FramePacing_FrameTime(60.0), 16666);
    EXPECT_EQ(FramePacing_FrameTime(30.0), 33333);
    EXPECT_EQ(FramePacing_FrameTime(0.0), 1000000);  // no division by zero
    EXPECT_FLOAT_EQ(FramePacing_RefreshPeriod(144.0f), 1000000.0f / 144.0f);
    EXPECT_FLOAT_EQ(FramePacing_RefreshPeriod(0.0f), 1000000.0f);
}

TEST(FramePacing, StepTable)
{
    struct Case {
        const char* what;
        bool resetFrame;
        int multiple;
        int64_t elapsed, error;
        VBlankStep expected;
    };
    // The rows with a positive multiple follow one sum: time left = 16666 + error - elapsed. At 0
    // or less the frame is late; otherwise it waits, after sleeping the time left minus 1500, but
    // never less than 0. With 10000 spent and an error of 1000, 7666 is left and the sleep is
    // 6166. With 16000 spent and an error of -1000, the result is -334, which is late.
    const Case cases[] = {
        {"display change frame: neither late nor waiting", true, 1, 0, 0, {false, false, 0}},
        {"no vertical sync: late at once", false, 0, 0, 0, {true, false, 0}},
        {"negative multiple: no vertical sync", false, -1, 0, 0, {true, false, 0}},
        {"first frame sleeps to 1.5 ms before the deadline", false, 1, 0, 0, {false, true, 15166}},
        {"part of the frame spent", false, 1, 10000, 0, {false, true, 5166}},
        {"a frame at its budget is late", false, 1, 16666, 0, {true, false, 0}},
        {"overrun", false, 1, 20000, 0, {true, false, 0}},
        {"a positive error gives more time", false, 1, 16666, 1000, {false, true, 0}},
        {"a positive error stretches the sleep", false, 1, 10000, 1000, {false, true, 6166}},
        {"a negative error makes it late sooner", false, 1, 16000, -1000, {true, false, 0}},
        {"inside the last 1.5 ms: no sleep, still a wait", false, 1, 16000, 0, {false, true, 0}},
    };
    for (const Case& c : cases) {
        VBlankStep step = FramePacing_Step(c.resetFrame, c.multiple, c.elapsed, c.error, 16666);
        EXPECT_EQ(step.late, c.expected.late) << c.what;
        EXPECT_EQ(step.wait, c.expected.wait) << c.what;
        EXPECT_EQ(step.sleep, c.expected.sleep) << c.what;
    }
}

TEST(FramePacing, SleepIsCappedAtOneSecond)
{
    // Three seconds minus the 1500 us margin would be a sleep of 2998500 us, which is cut to
    // 1000000.
    VBlankStep step = FramePacing_Step(false, 1, 0, 0, 3000000);
    EXPECT_TRUE(step.wait);
    EXPECT_EQ(step.sleep, 1000000);
}

TEST(FramePacing, TimingErrorStaysWithinOneRefreshPeriod)
{
    // The bound on the error is the period cut to whole microseconds, which is why the limits
    // below are 16666 and not 16667.
    const float period = FramePacing_RefreshPeriod(60.0f);  // 16666.67, bound 16666
    // Presented 1000 us early: the next frame may take 1000 us longer.
    EXPECT_EQ(FramePacing_NextTimingError(0, 0, 16666, 15666, period), 1000);
    // A frame exactly on budget adds nothing, so an error of 500 passes through unchanged.
    EXPECT_EQ(FramePacing_NextTimingError(0, 500, 16666, 16666, period), 500);
    // 16666 - 100000 is -83334, cut to one period below zero. One very long frame therefore cannot
    // make a whole run of later frames count as late.
    EXPECT_EQ(FramePacing_NextTimingError(0, 0, 16666, 100000, period), -16666);
    // The same bound from the other side: 100000 + 16666 - 0 is cut to 16666.
    EXPECT_EQ(FramePacing_NextTimingError(100000, 0, 16666, 0, period), 16666);
}

TEST(FramePacing, TenLongWaitsAmongTheLastSixtySwitchToSleepTiming)
{
    const float period = FramePacing_RefreshPeriod(60.0f);
    VBlankWaitRing ring = {};
    // 20000 us is above 1.1 periods, so each of these counts as long. Nine are still one short of
    // the ten that make the call return true.
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(VBlankWaitRing_Record(ring, 20000, period));
    EXPECT_EQ(ring.longWaits, 9);
    EXPECT_FALSE(VBlankWaitRing_Record(ring, 18333, period));  // 1.1 periods is not long
    // 1.1 periods are 18333.33 us, so 18400 is long, where 18333 just above was not. It is the
    // tenth long wait and triggers the switch.
    EXPECT_TRUE(VBlankWaitRing_Record(ring, 18400, period));
    // The ring is emptied along with the answer, so another switch needs ten new long waits.
    EXPECT_EQ(ring.longWaits, 0);
    EXPECT_EQ(ring.write, 0);
    EXPECT_EQ(ring.read, 0);
}

TEST(FramePacing, LongWaitsOlderThanTheRingAreForgotten)
{
    const float period = FramePacing_RefreshPeriod(60.0f);
    VBlankWaitRing ring = {};
    for (int i = 0; i < 9; ++i) VBlankWaitRing_Record(ring, 20000, period);
    // The ring holds 59 waits; the short ones push the long ones out.
    for (int i = 0; i < 59; ++i) EXPECT_FALSE(VBlankWaitRing_Record(ring, 16000, period));
    // The count goes down as long waits leave the ring, and not just when the ring is emptied.
    EXPECT_EQ(ring.longWaits, 0);
    // If even one of the old long waits still counted, the last of these nine would be the tenth
    // and return true.
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(VBlankWaitRing_Record(ring, 20000, period));
    EXPECT_TRUE(VBlankWaitRing_Record(ring, 20000, period));
}

TEST(FramePacing, RefreshRateTable)
{
    struct Case {
        const char* what;
        RefreshRates before;
        bool compositionKnown;
        float composition;
        uint32_t mode;
        RefreshRates expected;
    };
    // Rates are {refresh, composition}. A known compositor rate above 0 replaces both; then a
    // known mode frequency replaces the refresh rate alone if it is lower by more than 1 %. So 59
    // against 60, about 1.7 % lower, is taken, and 60 against 60.3, about 0.5 % lower, is not. A
    // higher mode such as 144 never raises the rate.
    const Case cases[] = {
        {"mode 144 Hz under a 60 Hz compositor: 60", {60, 60}, true, 60, 144, {60, 60}},
        {"mode 59 Hz against 60: the 1 % rule takes 59", {60, 60}, true, 60, 59, {59, 60}},
        {"within 1 %: the compositor's rate stays", {60, 60}, true, 60.3f, 60, {60.3f, 60.3f}},
        {"unknown mode frequency", {60, 60}, true, 75, 0, {75, 75}},
        {"compositor unknown: rates kept, the mode can lower", {60, 60}, false, 0, 50, {50, 60}},
        {"compositor unknown, offscreen display: still 60", {60, 60}, false, 0, 0, {60, 60}},
        {"a rate of 0 is never believed", {60, 60}, true, 0, 0, {60, 60}},
        {"120 Hz everywhere", {60, 60}, true, 120, 120, {120, 120}},
    };
    for (const Case& c : cases) {
        RefreshRates rates = FramePacing_TrackRefreshRate(c.before, c.compositionKnown, c.composition, c.mode);
        EXPECT_FLOAT_EQ(rates.refresh, c.expected.refresh) << c.what;
        EXPECT_FLOAT_EQ(rates.composition, c.expected.composition) << c.what;
    }
}

TEST(FramePacing, SyncIntervalTable)
{
    // sleep timing, vsync on, late, multiple -> interval
    EXPECT_EQ(FramePacing_SyncInterval(true, true, false, 1), 1u);
    EXPECT_EQ(FramePacing_SyncInterval(true, false, true, 0), 0u);
    EXPECT_EQ(FramePacing_SyncInterval(false, true, false, 1), 1u);  // after a vertical-blank wait
    EXPECT_EQ(FramePacing_SyncInterval(false, true, true, 1), 1u);   // an overrun goes out at once, interval 1
    EXPECT_EQ(FramePacing_SyncInterval(false, false, true, 0), 0u);  // no vertical sync
    // A multiple of 0 does not give interval 0 by itself: this frame is not late and vertical sync
    // is on, unlike the frame in the line above.
    EXPECT_EQ(FramePacing_SyncInterval(false, true, false, 0), 1u);
}

}  // namespace
