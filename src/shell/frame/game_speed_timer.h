// The game-speed timer: under the new runtime it sets the frame rate the frame driver paces to,
// and counts game time. With a fixed rate it advances by exactly one period per update, whatever
// the real time; without one it follows the frame driver's clock. One process-wide instance,
// set from the header's game speed; main thread only.
#pragma once

#include <cstdint>

struct GameSpeedTimer {
    int64_t accumulated = 0;    // microseconds of game time
    int64_t lastTime = 0;       // clock of the last update, or of Init before the first
    bool paused = false;
    double fixedRate = 0;       // frames per second; 0 or less follows real time
    int64_t lastDuration = 0;   // microseconds between the last two updates

    void Init();
    void SetFPS(double rate);
    // The microseconds this update advanced by.
    int64_t Update();
    // The fixed rate; without one the rate measured by the last update (30 until there is one).
    double GetFPS() const;
};

extern GameSpeedTimer GameSpeed;
