// The frame driver: one RunFrame per pass of the main loop paces the game to its target rate
// (room speed, or the game-speed timer under the new runtime), spends the wait on deferred
// deletions before sleeping, counts frames per second, and under the global runner lock runs the
// graphics frame, the tick, the present and the pending room change. Main thread only, except
// the runner lock, which extension callbacks on other threads take too.
// Invariant: the runner lock is held from just after the wait to the end of the frame, never
// during the wait.
#pragma once

#include <cstdint>

// The clock and the sleep the frame driver and the game-speed timer time themselves with: the
// runner's microsecond clock and precise sleep, unless a test puts in a clock whose sleep
// advances it.
struct FrameDriverClock {
    int64_t (*now)();
    void (*sleep)(int64_t microseconds);
};

void FrameDriver_SetClock(const FrameDriverClock& clock);
void FrameDriver_UseRealClock();
int64_t FrameDriver_Now();

// Off only while the debugger link holds the game's timing.
extern bool FramePacingOn;

struct FrameTiming {
    int64_t lastCall = 0;        // the clock at the previous RunFrame
    int64_t frameStart = 0;      // when the previous frame's work began, after its wait
    int64_t secondMark = 0;
    int32_t framesThisSecond = 0;
    int32_t fps = 0;             // frames counted in the last whole second
    uint64_t frameCount = 0;     // frames run by the driver
};

extern FrameTiming FrameTimes;


// Frame start, second mark and the real time handed to the time sources start at the clock, no
// frames counted (Run_Start).
void FrameDriver_ResetClock();

// One frame; the frame rate in effect afterwards (60 without a room or once the game stopped).
int32_t RunFrame();

// The pacing decisions of one frame, given the clock readings and flags they depend on.
struct FramePacingInput {
    bool newRuntime;
    double timerRate;        // the game-speed timer's rate after its update (new runtime)
    bool timerFixed;         // the timer has a fixed rate
    bool hasRoom;
    int32_t roomSpeed;       // already at least 1
    int64_t work;            // microseconds from the frame's start to this call
    bool pacing;             // the frame pacing flag
    bool sleepTiming;        // sleep-only timing selected or forced on the device
    bool vsync;
    float refreshRate;       // 0 or less: unknown
    bool presentsPace;       // the device's presents wait for the frame's deadline themselves
    int32_t swapInterval;    // the interval in force
};

struct FramePacingPlan {
    int32_t target;          // at least 1
    bool rateFromGame;
    int64_t budget;          // microseconds to wait, 0 to 1,000,000
    int32_t swapInterval;
};

FramePacingPlan FrameDriver_Plan(const FramePacingInput& input);

// Destroys recycled objects waiting on the per-kind free lists within a budget of microseconds
// and answers what is left of it; the clock is read after every 8th deletion.
int64_t DeferredFrees_Run(int64_t budget);
// The graphics frame's sleep, which start-up installs (GR_Frame_SetClock): the deferred deletions
// use the time first.
void SleepAfterDeferredDeletes(int64_t microseconds);

// Counts a pending display change down one frame, restoring the windowed size meanwhile, and
// applies it on the frame the countdown reaches 1.
void RunFrame_DisplayReset();

// The scheduler's timer period: a period below 1 only ends the one in force. A period in force
// lowers the sleep margin to at most itself; ending it restores the margin.
void SetSchedulerResolution(int32_t milliseconds);
int32_t GetSchedulerResolution();
