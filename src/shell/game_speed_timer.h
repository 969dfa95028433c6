// The game-speed timer as far as the per-step animation needs it: the game speed in frames per
// second. The frame driver sets the fixed speed and the last frame's duration. Main thread only.
#pragma once

#include <cstdint>

struct GameSpeedTimer {
    double fixedSpeed = 0;          // frames per second; 0 when the speed is not fixed
    int64_t lastFrameDuration = 0;  // microseconds

    // The fixed speed when above 0, else the rate of the last frame when it lasted at least 1
    // microsecond, else 30.
    double GetFPS() const;
};

extern GameSpeedTimer GameSpeed;
