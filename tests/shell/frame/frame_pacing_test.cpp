// The pacing decisions of a frame (target rate, sleep budget, swap interval), the game-speed
// timer, the frames-per-second count, the deferred deletions within their budget and the
// scheduler period's effect on the sleep margin.
#include "shell/frame/fake_frame_clock.h"

#include "core/gc/garbage_collector.h"
#include "core/objects/kw_object_base.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/clock.h"
#include "shell/frame/game_speed_timer.h"

#include <gtest/gtest.h>

namespace {

// Checks the numbers behind frame timing without waiting for real time to pass. Each row of the
// plan table starts from one default input, changes a few fields if any, and compares the plan
// made from it. The timer and driver tests install a fake clock that moves only when a test or a
// sleep moves it, which makes the expected durations exact, and hand the real clock back at their
// end because the clock is shared by the whole process. The default swap interval of 7 is a
// marker: a row that expects 7 shows that the plan left the interval alone.
FramePacingInput Input()
{
    return {.newRuntime = false, .timerRate = 0, .timerFixed = false, .hasRoom = true, .roomSpeed = 60, .work = 0,
            .pacing = true, .sleepTiming = false, .vsync = true, .refreshRate = 60, .presentsPace = true,
            .swapInterval = 7};
}

struct PacingCase {
    const char* name;
    FramePacingInput input;
    int32_t target;
    // Microseconds left to sleep; 0 when vertical sync does the waiting or the frame is already
    // late.
    int64_t budget;
    int32_t swapInterval;
};

// Each call changes a fresh copy of the default, so a row differs from it only in the fields its
// lambda sets. The lambdas must capture nothing, or they would not convert to the plain function
// pointer.
FramePacingInput With(void (*change)(FramePacingInput&))
{
    FramePacingInput input = Input();
    change(input);
    return input;
}

}  // namespace

// When sleep paces the frame, the budget is 1000000 / target rounded down, less the work done and
// never below 0: a target of 45 gives 22222, and 2222 of work leaves 20000. A fractional timer
// rate is cut to a whole one first, so 30.9 plans as 30.
TEST(FramePacing, PlanTable)
{
    // Vertical sync takes over only when the refresh rate is a small whole multiple of the target:
    // 60 / 30 gives interval 2 and no sleep. 60 / 45 is not whole and 60 / 10 is too many periods,
    // so both use interval 1 and sleep instead.
    const PacingCase cases[] = {
        {"room speed 60 on 60 Hz: vertical sync paces", Input(), 60, 0, 1},
        {"room speed 30 on 60 Hz: every second refresh", With([](auto& i) { i.roomSpeed = 30; }), 30, 0, 2},
        {"room speed 45: no whole multiple, sleep paces", With([](auto& i) { i.roomSpeed = 45; }), 45, 22222, 1},
        {"presents that do not block keep the sleep", With([](auto& i) { i.presentsPace = false; }), 60, 16666, 1},
        {"unknown refresh rate: no vertical-sync pacing", With([](auto& i) { i.refreshRate = 0; }), 60, 16666, 1},
        {"room speed 10 on 60 Hz: six periods is too many", With([](auto& i) { i.roomSpeed = 10; }), 10, 100000, 1},
        {"refresh far below the rate never gives interval 0",
         With([](auto& i) { i.refreshRate = 3; i.roomSpeed = 60; }), 60, 16666, 1},
        {"vertical sync off", With([](auto& i) { i.vsync = false; i.presentsPace = false; i.roomSpeed = 45; }), 45,
         22222, 0},
        {"sleep timing leaves the interval alone", With([](auto& i) { i.sleepTiming = true; }), 60, 16666, 7},
        {"work already done is taken off", With([](auto& i) { i.roomSpeed = 45; i.work = 2222; }), 45, 20000, 1},
        {"late frame: no sleep", With([](auto& i) { i.roomSpeed = 45; i.work = 50000; }), 45, 0, 1},
        {"room speed 0 counts as 1", With([](auto& i) { i.roomSpeed = 0; i.presentsPace = false; }), 1, 1000000, 1},
        {"no room: 60", With([](auto& i) { i.hasRoom = false; i.presentsPace = false; }), 60, 16666, 1},
        {"new runtime without a fixed rate: no wait",
         With([](auto& i) { i.newRuntime = true; i.presentsPace = false; }), 60, 0, 1},
        {"new runtime, timer at 30", With([](auto& i) { i.newRuntime = true; i.timerFixed = true; i.timerRate = 30.9; }),
         30, 0, 2},
        {"timer rate below 1 is 1, never a division by 0",
         With([](auto& i) { i.newRuntime = true; i.timerFixed = true; i.timerRate = 0.25; }), 1, 1000000, 1},
        {"pacing off: the plan is made, nothing is chosen",
         With([](auto& i) { i.pacing = false; i.roomSpeed = 45; }), 45, 22222, 7},
    };
    for (const PacingCase& c : cases) {
        FramePacingPlan plan = FrameDriver_Plan(c.input);
        EXPECT_EQ(plan.target, c.target) << c.name;
        EXPECT_EQ(plan.budget, c.budget) << c.name;
        EXPECT_EQ(plan.swapInterval, c.swapInterval) << c.name;
    }
}

TEST(GameSpeedTimer, FixedRateAdvancesOnePeriodPerUpdateWhateverTheClock)
{
    FakeFrameClock::Install();
    GameSpeedTimer timer;
    timer.SetFPS(50);
    EXPECT_EQ(timer.lastTime, FakeFrameClock::now);
    // A jump unlike the 20000 microsecond period (1000000 / 50), so an update that measured the
    // clock would show it.
    FakeFrameClock::now += 123456;
    EXPECT_EQ(timer.Update(), 20000);
    EXPECT_EQ(timer.Update(), 20000);
    EXPECT_EQ(timer.accumulated, 40000);
    timer.paused = true;
    timer.Update();
    EXPECT_EQ(timer.accumulated, 40000) << "paused time does not count";
    EXPECT_EQ(timer.GetFPS(), 50);

    timer.SetFPS(0);
    EXPECT_EQ(timer.GetFPS(), 30) << "real time, before two updates";
    // Takes a reading at the present time, so that the next update spans just the 25000
    // microseconds added below: 1000000 / 25000 = 40.
    timer.Update();
    FakeFrameClock::now += 25000;
    timer.Update();
    EXPECT_DOUBLE_EQ(timer.GetFPS(), 40);
    FrameDriver_UseRealClock();
}

TEST(GameSpeedTimer, RealTimeMeasuresItsFirstUpdateFromItsStart)
{
    FakeFrameClock::Install();
    GameSpeedTimer timer;
    timer.SetFPS(0);
    FakeFrameClock::now += 20000;
    // The fake clock starts at 1000000, so a timer counting from zero would answer 1020000 here.
    EXPECT_EQ(timer.Update(), 20000) << "not the clock's whole reading";
    EXPECT_EQ(timer.accumulated, 20000);
    EXPECT_DOUBLE_EQ(timer.GetFPS(), 50);
    FrameDriver_UseRealClock();
}

// A game end one test leaves pending is not pending in the next: each test starts with no room
// change pending, as a new process does. Unshuffled, the second runs right after the first.
TEST(FrameDriver, ATestMayEndWithTheGameEndPending) { PendingRoomCode = RoomCode_End; }

TEST(FrameDriver, NoRoomChangeIsPendingWhenATestStarts) { EXPECT_EQ(PendingRoomCode, RoomCode_None); }

TEST(FrameDriver, FramesPerSecondChangeOnlyAtWholeSeconds)
{
    FakeFrameClock::Install();
    // The flag is process-wide and a frame runs only while it is set, so the old value is kept and
    // put back at the end.
    bool running = Startup.running;
    Startup.running = true;
    // Has to follow the fake clock's installation, so that the first frame is measured from a fake
    // reading and not a real one.
    FrameDriver_ResetClock();
    // Without a room the frame paces at 60 per second: each frame sleeps out the rest of its period.
    for (int frame = 0; frame < 59; ++frame) RunFrame();
    // 59 sleeps of 16666 come to 983294 microseconds, just short of a second.
    EXPECT_EQ(FrameTimes.fps, 0) << "the first second is not over";
    // 124 frames in all reach 2066584 microseconds, past the second whole second, so a full second
    // has been counted.
    for (int frame = 0; frame < 65; ++frame) RunFrame();
    EXPECT_GE(FrameTimes.fps, 59);
    EXPECT_LE(FrameTimes.fps, 61);
    ASSERT_FALSE(FakeFrameClock::sleeps.empty());
    EXPECT_EQ(FakeFrameClock::sleeps.back(), 16666) << "a frame without work sleeps its whole period";
    Startup.running = running;
    FrameDriver_UseRealClock();
    // The frames' collection steps mark whatever earlier tests left; the run ends here, and so
    // does a collection its budget left marking.
    GcAbandonCollection();
}

TEST(FrameDriver, RealTimeIsCountedFromTheClockReset)
{
    FakeFrameClock::Install();
    // Every installation starts the clock at the same reading, so a value left by an earlier test
    // could match by chance; zero cannot.
    FrameTimes.lastCall = 0;
    FrameDriver_ResetClock();
    EXPECT_EQ(FrameTimes.lastCall, FakeFrameClock::now) << "the first frame hands on no time from before the reset";
    FrameDriver_UseRealClock();
}

TEST(FrameDriver, AStoppedGameWaitsButRunsNoFrame)
{
    FakeFrameClock::Install();
    bool running = Startup.running;
    Startup.running = false;
    // Compared as a difference from here, since earlier tests have already run frames.
    uint64_t frames = FrameTimes.frameCount;
    EXPECT_EQ(RunFrame(), 60);
    EXPECT_EQ(FrameTimes.frameCount, frames);
    Startup.running = running;
    FrameDriver_UseRealClock();
}

TEST(FrameDriver, DeferredDeletesStopWhenTheBudgetIsSpent)
{
    // This clock stands still while nothing sleeps, so the clearing run below cannot use up its
    // budget.
    FakeFrameClock::Install();
    // What earlier games left to free goes first: the list then holds this test's objects alone.
    DeferredFrees_Run(1000000);
    ASSERT_EQ(ObjectFreeLists[0], nullptr);
    for (int i = 0; i < 40; ++i) {
        auto* object = new KWObjectBase();
        // Pushes onto the head of the intrusive list, which owns the object from then on: the
        // deferred run deletes it, not the test.
        object->freeListNext = ObjectFreeLists[0];
        ObjectFreeLists[0] = object;
    }
    // The clock moves 10 microseconds per reading: the eighth deletion finds 10 of 5 spent.
    FrameDriver_SetClock({[] { return FakeFrameClock::now += 10; }, FakeFrameClock::Sleep});
    // The overspent budget is answered as 0, not as 5 - 10 = -5.
    EXPECT_EQ(DeferredFrees_Run(5), 0);
    int left = 0;
    for (KWObjectBase* object = ObjectFreeLists[0]; object != nullptr; object = object->freeListNext) ++left;
    // Time is checked once in eight deletions, not at each one, so eight objects are gone before
    // the overrun is noticed: 40 - 8 = 32.
    EXPECT_EQ(left, 32);
    EXPECT_GT(DeferredFrees_Run(1000000), 0) << "a budget that lasts empties every list";
    EXPECT_EQ(ObjectFreeLists[0], nullptr);
    FrameDriver_UseRealClock();
}

TEST(FrameDriver, SchedulerPeriodLowersTheSleepMarginAndEndingItRestoresIt)
{
    // A known starting margin, different from the 1 expected below, makes the drop visible
    // whatever an earlier test left.
    SleepMargin.store(10);
    SetSchedulerResolution(TimerPeriodCaps().minimum);
    EXPECT_EQ(GetSchedulerResolution(), 1);
    EXPECT_EQ(SleepMargin.load(), 1);
    // Zero ends the period instead of requesting one, and the getter then answers -1 for no period
    // in force.
    SetSchedulerResolution(0);
    EXPECT_EQ(GetSchedulerResolution(), -1);
    EXPECT_EQ(SleepMargin.load(), 10);
}
