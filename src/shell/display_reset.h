// The display-reset countdown of the frame driver: frames until the graphics device resets the
// display (1 means with the next frame, 0 none pending). The window procedure sets it on size and
// activation changes; the frame driver, when it arrives, counts it down. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kDisplayResetFrames = 10;

extern int32_t DisplayResetCountdown;
