/*
 * Sets the pacing values in force until something writes them.
 */
#include "core/runtime/frame_pacing_state.h"

double FrameTargetRate = 60.0;
int FrameVsyncMultiple = 1;
bool SleepTimingSelected = false;
