/*
 * Defines the shared game-speed timer and works out its frames per second.
 */
#include "shell/game_speed_timer.h"

GameSpeedTimer GameSpeed;

double GameSpeedTimer::GetFPS() const
{
    if (fixedSpeed > 0) return fixedSpeed;
    // A frame of 20000 microseconds gives 50.
    if (lastFrameDuration >= 1) return 1000000.0 / double(lastFrameDuration);
    return 30.0;
}
