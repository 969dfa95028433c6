/*
 * Keeps time as nanoseconds from CLOCK_MONOTONIC less the start value Timing_Init stores, so
 * Timing_Init must run before readings mean time since start-up. Sleeps measure their deadline on
 * that same clock. The margin, start value and message pump are atomics, so a thread may set them
 * while another sleeps.
 */
#include "platform/system/clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

std::atomic<int> SleepMargin{10};

void SleepMargin_Set(long milliseconds)
{
    SleepMargin.store(int(std::clamp(milliseconds, 0L, kMaxSleepMargin)), std::memory_order_relaxed);
}

namespace {

constexpr int64_t MaxSleepMicroseconds = 3000000;

std::atomic<int64_t> startNanoseconds{0};
std::atomic<MessagePump> messagePump{nullptr};

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void WaitMicroseconds(int64_t microseconds)
{
    timespec delay{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000L};
    // A signal cuts nanosleep short and leaves the remaining time in `delay`, so the loop waits
    // only for the rest.
    while (nanosleep(&delay, &delay) == -1 && errno == EINTR) {
    }
}

}  // namespace

void Timing_Init()
{
    startNanoseconds.store(MonotonicNanoseconds(), std::memory_order_release);
}

int64_t Timing_StartCounter() { return startNanoseconds.load(std::memory_order_acquire); }

int64_t MicrosecondClock()
{
    return (MonotonicNanoseconds() - startNanoseconds.load(std::memory_order_acquire)) / 1000;
}

void SetSleepMessagePump(MessagePump pump)
{
    messagePump.store(pump, std::memory_order_release);
}

void SleepMicroseconds(int64_t microseconds, bool precise)
{
    if (microseconds < 1) return;
    if (microseconds > MaxSleepMicroseconds) microseconds = MaxSleepMicroseconds;
    if (!precise) {
        WaitMicroseconds(microseconds);
        return;
    }
    int64_t start = MicrosecondClock();
    // With a margin of 10, a 16000 us sleep waits 6 ms on the timer and polls the last 10; an 8000
    // us sleep gives -2 and polls throughout.
    int64_t milliseconds = (microseconds - SleepMargin.load(std::memory_order_relaxed) * 1000) / 1000;
    if (milliseconds > 0) WaitMicroseconds(milliseconds * 1000);
    for (;;) {
        if (MessagePump pump = messagePump.load(std::memory_order_acquire)) pump();
        int64_t now = MicrosecondClock();
        // The clock falls below `start` if Timing_Init runs again during the sleep; without this
        // test the loop would wait for a deadline far ahead.
        if (now >= start + microseconds || now < start) return;
    }
}

TimerPeriodRange TimerPeriodCaps() { return {1, 1000000}; }

bool TimerBeginPeriod(int milliseconds)
{
    TimerPeriodRange range = TimerPeriodCaps();
    return milliseconds >= range.minimum && milliseconds <= range.maximum;
}

void TimerEndPeriod(int) {}
