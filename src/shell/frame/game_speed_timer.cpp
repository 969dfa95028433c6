/*
 * Turns a fixed rate or the driver's clock into steps of game time, and the last step back into a
 * rate.
 */
#include "shell/frame/game_speed_timer.h"

#include "shell/frame/frame_driver.h"

#include <algorithm>

GameSpeedTimer GameSpeed;

void GameSpeedTimer::Init()
{
    accumulated = 0;
    lastTime = FrameDriver_Now();
    lastDuration = 0;
    paused = false;
}

void GameSpeedTimer::SetFPS(double rate)
{
    fixedRate = rate;
    Init();
}

// A period is whole microseconds, and at least one, so that game time always moves on.
int64_t GameSpeedTimer::Update()
{
    // A rate of 60 steps by 16666; 2,000,000 would truncate to 0 and is raised to 1.
    int64_t now = fixedRate > 0 ? lastTime + std::max<int64_t>(1, int64_t(1000000.0 / std::max(fixedRate, 1e-6)))
                                : FrameDriver_Now();
    lastDuration = now - lastTime;
    lastTime = now;
    if (!paused) accumulated += lastDuration;
    return lastDuration;
}

double GameSpeedTimer::GetFPS() const
{
    if (fixedRate > 0) return fixedRate;
    // Also keeps the division below away from zero.
    if (lastDuration < 1) return 30.0;
    return 1000000.0 / double(lastDuration);
}
