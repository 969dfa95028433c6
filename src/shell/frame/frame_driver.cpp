/*
 * Runs a frame in a fixed order: read the clock, plan the wait, spend it on deletions and then
 * sleep, restart the frame's clock, and do the locked work. FrameDriver_Plan holds the pacing
 * rules and takes its inputs as arguments, while PlanFrame gathers them from the globals and
 * stores the chosen target and swap interval. FrameTimes carries the clock readings from one frame
 * to the next. Timing goes through frameClock, so replacing that pair of functions replaces time
 * for the pacing and the deletion budget alike.
 */
#include "shell/frame/frame_driver.h"

#include "audio/engine/audio_frame.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/kw_object_base.h"
#include "core/runtime/runner_lock.h"
#include "core/runtime/frame_pacing_state.h"
#include "core/runtime/profiler.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "core/text/scratch_text.h"
#include "draw/frame/room_draw.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "net/debugger/debugger_link.h"
#include "platform/system/clock.h"
#include "rooms/rooms/room.h"
#include "sequences/time_sources/time_source_manager.h"
#include "shell/frame/game_speed_timer.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/input/virtual_keys.h"

#include <algorithm>
#include <cmath>

bool FramePacingOn = true;
FrameTiming FrameTimes;

namespace {

constexpr int32_t kIdleRate = 60;
constexpr uint32_t kTimingWaitColour = 0xFF804040u;  // the frame bar's vertex colour
constexpr int64_t kMaxBudget = 1000000;
constexpr int kDeletesPerClockRead = 8;

void PreciseSleep(int64_t microseconds) { SleepMicroseconds(microseconds, true); }

FrameDriverClock frameClock = {MicrosecondClock, PreciseSleep};

// The period in force, or -1 when there is none; savedSleepMargin means something only while this
// is not -1.
int32_t schedulerPeriod = -1;
int savedSleepMargin = 0;

// A fractional, infinite or absurd rate never reaches an integer conversion: rates run from 1 to
// a million frames per second.
int32_t WholeRate(double rate)
{
    // Written as a negated test so that NaN also ends up as 1.
    if (!(rate >= 1.0)) return 1;
    return int32_t(std::min(rate, double(kMaxBudget)));
}

// What is left of one period: at 60 with 5000 microseconds of work, 16666.7 - 5000 gives 11666. A
// frame that overran gets 0, and a negative work figure cannot push the wait past one second.
int64_t Budget(int32_t target, int64_t work)
{
    double budget = 1000000.0 / double(target) - double(work);
    return int64_t(std::clamp(budget, 0.0, double(kMaxBudget)));
}

// The nearer whole number of refresh periods per game frame (the lower one on a tie), when it is
// within a tenth of one.
int32_t VsyncMultiple(float refreshRate, int32_t target)
{
    if (!(refreshRate > 0)) return 0;
    double r = double(refreshRate) / double(target);
    double lower = std::floor(r);
    double upper = std::ceil(r);
    double nearer = r - lower <= upper - r ? lower : upper;
    // 59.94 Hz at a target of 30 is 1.998, so 2; 144 Hz at 60 is 2.4, too far from 2, so 0.
    // Multiples above 4 also answer 0, which the plan reads as no match.
    return std::fabs(r - nearer) < 0.1 && nearer >= 1 && nearer < 5 ? int32_t(nearer) : 0;
}

int32_t RoomRate()
{
    if (CurrentRoom == nullptr) return kIdleRate;
    // The raised speed is written back, so the room itself never keeps a speed below 1 past this
    // point.
    if (CurrentRoom->speed < 1) CurrentRoom->speed = 1;
    return CurrentRoom->speed;
}

int32_t RateInEffect()
{
    if (!Startup.running) return kIdleRate;
    return NewRuntime ? WholeRate(GameSpeed.GetFPS()) : RoomRate();
}

void CountFrame(int64_t now)
{
    // If the clock went backwards the mark follows it down, otherwise the count would stall until
    // the old mark was passed.
    FrameTimes.secondMark = std::min(FrameTimes.secondMark, now);
    // Compares whole clock seconds, not elapsed time: a mark at 1,900,000 and a reading of
    // 2,010,000 already differ (1 and 2). The frame that crosses over is counted in the new
    // second.
    if (now / 1000000 > FrameTimes.secondMark / 1000000) {
        FrameTimes.fps = FrameTimes.framesThisSecond;
        FrameTimes.secondMark = now;
        FrameTimes.framesThisSecond = 0;
    }
    ++FrameTimes.framesThisSecond;
}

// Chooses the target and the swap interval, and answers the microseconds to wait.
int64_t PlanFrame(int64_t now)
{
    int32_t roomSpeed = NewRuntime ? 0 : RoomRate();
    // Must come before the plan is filled in, because GetFPS answers from the step this update
    // makes.
    if (NewRuntime) GameSpeed.Update();
    // frameStart still belongs to the previous frame here, so the work is the time used since that
    // frame's wait ended, less the profiler's own overhead.
    FramePacingPlan plan = FrameDriver_Plan({
        .newRuntime = NewRuntime,
        .timerRate = GameSpeed.GetFPS(),
        .timerFixed = GameSpeed.fixedRate > 0,
        .hasRoom = CurrentRoom != nullptr,
        .roomSpeed = roomSpeed,
        .work = now - FrameTimes.frameStart - (ProfilerActive ? Profiler::FrameOverhead() : 0),
        .pacing = FramePacingOn,
        .sleepTiming = SleepTimingSelected || GR_SleepTimingForced,
        .vsync = GR_VsyncOn,
        .refreshRate = GR_RefreshRate,
        .presentsPace = GR_PresentPacesFrame(),
        .swapInterval = FrameVsyncMultiple,
    });
    FrameTargetRate = plan.target;
    FrameVsyncMultiple = plan.swapInterval;
    return plan.budget;
}

void Wait(int64_t budget)
{
    if (!FramePacingOn) return;
    const ProfileScope waiting(ProfileKind_Section, ProfileSection_RoomSpeedSync);
    const FrameMarkerScope marker("TimingWait", kTimingWaitColour);
    // The deletions take their time out of the wait, and only the remainder is slept.
    if (budget > 0) budget = DeferredFrees_Run(budget);
    frameClock.sleep(budget);
}

// The frame proper, under the runner lock; false when the game has ended.
bool RunLockedFrame()
{
    CriticalSectionLock lock(&Run_RunnerLock);
    // The texts builtins were handed last frame are done with.
    ScratchText_Reset();
    Audio_Tick();
    // Captured before the try, so the handler can put the script state back to what it was outside
    // the tick.
    const ScriptStateAtTry state;
    try {
        if (!DebuggerPaused) {
            RunFrame_DisplayReset();
            GR_BeginFrame();
            if (ProfilerActive) Profiler::StepBegin();
            MainLoopTick();
            if (ProfilerActive) Profiler::StepEnd();
            DebugOverlay_BeginDraw();
            VirtualKeys_Draw();
            DebugOverlay_EndDraw();
            // Codes from 0 up are room indexes, so the flag passed is false on a frame that is
            // about to change rooms.
            GR_EndFrame(PendingRoomCode < 0 && AutomaticDraw);
            // Comes after the frame is closed, so the old room is not torn down in the middle of
            // drawing; true means the game has ended.
            if (HandlePendingRoom()) return false;
        }
        // Outside the pause test, so the debugger link is still served while the game is held.
        Debugger_Tick();
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
    return true;
}

}  // namespace

void FrameDriver_SetClock(const FrameDriverClock& clock) { frameClock = clock; }
void FrameDriver_UseRealClock() { frameClock = {MicrosecondClock, PreciseSleep}; }
int64_t FrameDriver_Now() { return frameClock.now(); }

void FrameDriver_ResetClock()
{
    int64_t now = frameClock.now();
    FrameTimes.lastCall = now;
    FrameTimes.frameStart = now;
    FrameTimes.secondMark = now;
    FrameTimes.fps = 0;
    FrameTimes.framesThisSecond = 0;
}

FramePacingPlan FrameDriver_Plan(const FramePacingInput& input)
{
    FramePacingPlan plan{kIdleRate, false, 0, input.swapInterval};
    if (!input.newRuntime) {
        plan.target = input.hasRoom ? WholeRate(input.roomSpeed) : kIdleRate;
        plan.rateFromGame = true;
    } else if (input.timerFixed) {
        plan.target = WholeRate(input.timerRate);
        plan.rateFromGame = true;
    }
    // A new-runtime timer without a fixed rate measures real time and sets no target, so its
    // budget stays 0.
    if (!input.newRuntime || input.timerFixed) plan.budget = Budget(plan.target, input.work);
    // Leaves the swap interval in force as it was.
    if (!input.pacing || input.sleepTiming) return plan;
    plan.swapInterval = input.vsync ? 1 : 0;
    int32_t multiple = plan.rateFromGame ? VsyncMultiple(input.refreshRate, plan.target) : 0;
    if (multiple == 0) return plan;
    // For example, 120 Hz at a target of 60 raises the interval from 1 to 2, so each frame stays
    // up for two refreshes.
    plan.swapInterval = std::max(plan.swapInterval, multiple);
    // Only presents that really wait for their refresh pace the frame; otherwise the sleep must.
    if (input.presentsPace) plan.budget = 0;
    return plan;
}

int32_t RunFrame()
{
    Profiler::FrameBegin();
    int64_t now = frameClock.now();
    // Measured from call to call, so the time sources also see the time spent waiting.
    TimeSources_AdvanceRealTime(now - FrameTimes.lastCall);
    FrameTimes.lastCall = now;
    FrameTimes.frameStart = std::min(FrameTimes.frameStart, now);
    Wait(PlanFrame(now));
    // Tested after the wait and before any of the frame's work; a stopped game still closes the
    // profiler's frame.
    if (!Startup.running) {
        Profiler::FrameEnd();
        return kIdleRate;
    }
    // Read again after the wait, so that the next plan does not count this sleep as work.
    FrameTimes.frameStart = frameClock.now();
    CountFrame(now);
    const bool goesOn = RunLockedFrame();
    Profiler::FrameEnd();
    if (!goesOn) return kIdleRate;
    ++FrameTimes.frameCount;
    return RateInEffect();
}

int64_t DeferredFrees_Run(int64_t budget)
{
    int64_t start = frameClock.now();
    int deleted = 0;
    // The head is taken by reference and moved on after each deletion, so stopping early leaves
    // the rest of the list intact for the next call.
    for (KWObjectBase*& head : ObjectFreeLists) {
        while (head != nullptr) {
            KWObjectBase* next = head->freeListNext;
            delete head;
            head = next;
            // Reading the clock only now and then keeps it cheap, at the price of overrunning the
            // budget by up to eight deletions.
            if (++deleted % kDeletesPerClockRead == 0 && frameClock.now() - start > budget) return 0;
        }
    }
    return std::max<int64_t>(0, budget - (frameClock.now() - start));
}

void SleepAfterDeferredDeletes(int64_t microseconds) { SleepMicroseconds(DeferredFrees_Run(microseconds), false); }

void RunFrame_DisplayReset()
{
    // A countdown of 3 ticks on two frames, applies on the third and then rests at 0.
    if (GR_Display.countdown > 1) {
        GR_DisplayResetTick();
        --GR_Display.countdown;
    } else if (GR_Display.countdown == 1) {
        GR_DisplayResetApply();
        GR_Display.countdown = 0;
    }
}

void SetSchedulerResolution(int32_t milliseconds)
{
    // The old period ends first, which also restores the margin; otherwise the lowered margin
    // would be saved below as the original.
    if (schedulerPeriod != -1) {
        TimerEndPeriod(schedulerPeriod);
        ErrorConsolePrintf("Unsetting previous scheduler resolution of %d\n", schedulerPeriod);
        schedulerPeriod = -1;
        SleepMargin.store(savedSleepMargin);
    }
    if (milliseconds < 1) return;
    TimerPeriodRange range = TimerPeriodCaps();
    int32_t period = std::clamp(milliseconds, range.minimum, range.maximum);
    if (!TimerBeginPeriod(period)) return;
    schedulerPeriod = period;
    DebugConsolePrintf("Setting scheduler resolution to %d\n", period);
    savedSleepMargin = SleepMargin.load();
    // Compared as unsigned, a negative margin counts as very large, so the period replaces it.
    SleepMargin.store(int(std::min(unsigned(savedSleepMargin), unsigned(period))));
}

int32_t GetSchedulerResolution() { return schedulerPeriod; }
