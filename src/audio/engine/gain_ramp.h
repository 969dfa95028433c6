// A gain that moves linearly to a target over a time, shared by sounds, voices and audio groups.
// Written on the main thread; other threads read only `current`, a single float read whole.
#pragma once

#include <cstdint>

struct GainRamp {
    float current = 0.0f;
    float from = 0.0f;
    float to = 0.0f;
    float delta = 0.0f;
    int64_t startTime = 0;  // microsecond clock
    int64_t endTime = 0;
    float inverseDuration = 0.0f;  // per microsecond

    void Reset(float value);
    // Below 1 ms the target takes effect at once.
    void Set(float target, int64_t milliseconds);
    // Reaches the target exactly at the first update at or after the ramp's end.
    void Update();
    float Get() const { return current; }
};
