// What the frame driver gives the graphics frame: the pacing settings it chooses each frame, its
// window-message pump, its deferred deletions, and the display-reset step it runs at the start of
// every frame the debugger has not paused. Main thread only.
#pragma once

#include <cstdint>

// Frames per second the game runs at (at least 1).
extern double FrameTargetRate;
// Refresh periods per game frame; 0 or less: no vertical sync.
extern int FrameVsyncMultiple;
// display_set_timing_method chose sleep-based timing.
extern bool SleepTimingSelected;

// Destroys objects queued for deferred deletion within a budget of microseconds and returns what
// is left of it. Nothing is queued for deferred deletion yet, so the whole budget is left.
int64_t RunDeferredDeletes(int64_t budget);

// Counts a pending display change down one frame, restoring the windowed size meanwhile, and
// applies it on the frame the countdown reaches 1.
void RunFrame_DisplayReset();
