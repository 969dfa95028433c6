/*
 * Moves a gain in a straight line by the microsecond clock: Set fixes the end points and times,
 * and Update must be called repeatedly to advance the value that Get returns.
 */
#include "audio/engine/gain_ramp.h"

#include "platform/system/clock.h"

#include <algorithm>

GainRamp& GainRamp::operator=(const GainRamp& other)
{
    current.store(other.Get(), std::memory_order_relaxed);
    from = other.from;
    to = other.to;
    delta = other.delta;
    startTime = other.startTime;
    endTime = other.endTime;
    inverseDuration = other.inverseDuration;
    return *this;
}

void GainRamp::Reset(float value)
{
    *this = GainRamp{};
    // `to` must be set as well: endTime is now 0, so the next Update copies `to` into `current`.
    from = to = value;
    current.store(value, std::memory_order_relaxed);
}

void GainRamp::Set(float target, int64_t milliseconds)
{
    const int64_t now = MicrosecondClock();
    to = target;
    if (milliseconds < 1) {
        current.store(target, std::memory_order_relaxed);
        endTime = now;
        return;
    }
    // In 64 bits: a long ramp's microseconds do not fit in 32.
    const int64_t duration = milliseconds * 1000;
    // Starting from the present value lets a ramp be redirected midway without a jump.
    from = Get();
    delta = target - from;
    startTime = now;
    inverseDuration = 1.0f / static_cast<float>(duration);
    endTime = now + duration;
}

void GainRamp::Update()
{
    const int64_t now = MicrosecondClock();
    if (now >= endTime) {
        current.store(to, std::memory_order_relaxed);
        return;
    }
    // For 0 to 1 over 500 ms, 250000 microseconds in gives t = 0.5 and a gain of 0.5.
    const float t = std::clamp(static_cast<float>(now - startTime) * inverseDuration, 0.0f, 1.0f);
    current.store(from + t * delta, std::memory_order_relaxed);
}
