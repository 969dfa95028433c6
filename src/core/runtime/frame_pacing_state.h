// The frame driver's pacing choices, which the graphics frame's present and vertical-blank
// timing follow. The frame driver writes the rate and the swap interval once per frame, before
// the frame's present. Main thread only.
#pragma once

// Frames per second the game runs at (at least 1); read by the graphics device's pacing.
extern double FrameTargetRate;
// The swap interval chosen for the frame: refresh periods per game frame; 0: no vertical sync.
extern int FrameVsyncMultiple;
// display_set_timing_method chose sleep-based timing.
extern bool SleepTimingSelected;
