// A gain that moves linearly to a target over a time, shared by sounds, voices and audio groups.
// Written on the main thread; the sync-group threads read `current` while it moves, so it is a
// relaxed atomic, as the bus and effect parameters are.
#pragma once

#include <atomic>
#include <cstdint>

struct GainRamp {
    std::atomic<float> current{0.0f};
    float from = 0.0f;
    float to = 0.0f;
    float delta = 0.0f;
    int64_t startTime = 0;  // microsecond clock
    int64_t endTime = 0;
    float inverseDuration = 0.0f;  // per microsecond

    GainRamp() = default;
    GainRamp(const GainRamp& other) { *this = other; }
    GainRamp& operator=(const GainRamp& other);

    void Reset(float value);
    // Below 1 ms the target takes effect at once.
    void Set(float target, int64_t milliseconds);
    // Reaches the target exactly at the first update at or after the ramp's end.
    void Update();
    float Get() const { return current.load(std::memory_order_relaxed); }
};
