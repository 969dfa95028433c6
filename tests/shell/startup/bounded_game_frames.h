// Frames for runs of games of our builder that wait on the network: the frame clock moves only
// when the runner sleeps, each frame yields a millisecond so that other threads (a request's, a
// client's) get their turn, and the run ends after a frame count, so a game that never ends its
// own run still ends the test.
#pragma once

#include "shell/frame/fake_frame_clock.h"

#include "core/runtime/message_pump.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include <poll.h>

#include <cstdint>

inline constexpr int32_t kBoundedGameFrameLimit = 3000;

// A runFrame phase; each run is a child process of its own, so the count starts at 0 in each.
inline void BoundedGameFrame()
{
    static int32_t frame = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    if (++frame < kBoundedGameFrameLimit) {
        poll(nullptr, 0, 1);
        return;
    }
    PostQuitToMainWindow();
    PumpMessages();
}
