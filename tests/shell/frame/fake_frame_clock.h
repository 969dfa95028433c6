// A clock for the frame driver that moves only when the driver sleeps (or a test advances it),
// so frames run as fast as the machine allows and every wait is recorded.
#pragma once

#include "shell/frame/frame_driver.h"

#include <cstdint>
#include <vector>

struct FakeFrameClock {
    static inline int64_t now = 1000000;
    static inline std::vector<int64_t> sleeps;

    static int64_t Now() { return now; }
    static void Sleep(int64_t microseconds)
    {
        sleeps.push_back(microseconds);
        if (microseconds > 0) now += microseconds;
    }

    static void Install()
    {
        now = 1000000;
        sleeps.clear();
        FrameDriver_SetClock({Now, Sleep});
    }
};
