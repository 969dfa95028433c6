// The frame: its begin and end around the tick, the copy of the device render target to the back
// buffer, the present with its result handling, refresh-rate tracking and vertical-blank pacing.
// Called by the frame driver; main thread only.
// Invariant: between GR_BeginFrame and GR_EndFrame slot 0 of the current render-target level is
// the device render target; outside a frame nothing draws into it.
#pragma once

#include "gfx/device/frame_pacing.h"

#include <cstdint>

// False without a device. A begin during a frame does nothing; an end without a begin only
// presents (present true) or only paces (present false).
bool GR_BeginFrame();
bool GR_EndFrame(bool present);

// True while this frame's present will wait for the frame's deadline itself (a device with a swap
// chain, vertical-blank timing neither switched off nor given up), so the frame driver need not.
bool GR_PresentPacesFrame();

// Internal steps, open for tests.
void GR_D3D_Present();
void GR_D3D_BlitToBackBuffer();
// True when the frame is late and presents without waiting.
bool GR_D3D_WaitVBlankTiming();

extern bool GR_VsyncOn;             // [true]
extern bool GR_SleepTimingForced;   // vertical-blank timing failed; cleared by display changes
extern float GR_RefreshRate;        // Hz [60]; display_get_frequency
extern float GR_CompositionRate;    // Hz [60]
extern int64_t GR_TimingWait;       // microseconds the pacing took inside this frame's present
extern int64_t GR_PresentDuration;  // microseconds of this frame's present, less the timing wait

// The clock and the sleep the frame times itself with: the runner's clock and a plain sleep until
// start-up puts in a sleep that lets the deferred deletions use the time first; tests set others.
struct FrameClock {
    int64_t (*now)();
    void (*sleep)(int64_t microseconds);
};

void GR_Frame_SetClock(const FrameClock& clock);
// Microseconds on the frame's clock.
int64_t GR_Frame_Now();
// Back to the state before the first frame (first present pending, no present timed yet).
void GR_Frame_Reset();
