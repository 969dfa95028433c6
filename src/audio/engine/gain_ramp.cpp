#include "audio/engine/gain_ramp.h"

#include "platform/system/clock.h"

#include <algorithm>

void GainRamp::Reset(float value)
{
    *this = GainRamp{};
    current = from = to = value;
}

void GainRamp::Set(float target, int64_t milliseconds)
{
    const int64_t now = MicrosecondClock();
    to = target;
    if (milliseconds < 1) {
        current = target;
        endTime = now;
        return;
    }
    // In 64 bits: a long ramp's microseconds do not fit in 32.
    const int64_t duration = milliseconds * 1000;
    from = current;
    delta = target - from;
    startTime = now;
    inverseDuration = 1.0f / static_cast<float>(duration);
    endTime = now + duration;
}

void GainRamp::Update()
{
    const int64_t now = MicrosecondClock();
    if (now >= endTime) {
        current = to;
        return;
    }
    const float t = std::clamp(static_cast<float>(now - startTime) * inverseDuration, 0.0f, 1.0f);
    current = from + t * delta;
}
