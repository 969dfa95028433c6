// The runner's one clock and one sleep. The clock counts microseconds since Timing_Init on the
// monotonic clock; it only reads state written once at start-up, so any thread may read it.
#pragma once

#include <atomic>
#include <cstdint>

void Timing_Init();
int64_t MicrosecondClock();
// The raw monotonic reading (nanoseconds) Timing_Init took, which seeds randomize with the clock.
int64_t Timing_StartCounter();

// Milliseconds kept out of the timed wait of a precise sleep (10 unless the command line or
// "options.ini" says otherwise).
extern std::atomic<int> SleepMargin;
constexpr long kMaxSleepMargin = 3000;
// Every setter of the margin goes through here: a negative margin would make every precise sleep
// overrun its deadline, so the margin is clamped to 0..3000 ms (a sleep never waits longer than
// 3 seconds, so a larger margin means the same as 3000).
void SleepMargin_Set(long milliseconds);

// Sleeps `microseconds` (capped at 3 seconds). A precise sleep waits on the timer only up to
// SleepMargin milliseconds before the deadline, then polls the clock while pumping window messages.
void SleepMicroseconds(int64_t microseconds, bool precise);

// The scheduler's timer periods in milliseconds. Timers here already wake within a millisecond,
// so the range starts at 1 and asking for any period in it succeeds.
struct TimerPeriodRange {
    int minimum;
    int maximum;
};
TimerPeriodRange TimerPeriodCaps();
bool TimerBeginPeriod(int milliseconds);
void TimerEndPeriod(int milliseconds);

// The window layer installs the message pump that precise sleeps run while they poll.
using MessagePump = void (*)();
void SetSleepMessagePump(MessagePump pump);
