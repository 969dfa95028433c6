/*
 * Keeps the pacing settings and steps the display reset: a countdown of 3 ticks on two frames and
 * applies on the third.
 */
#include "shell/frame_driver.h"

#include "gfx/graphics_device.h"

double FrameTargetRate = 60.0;
int FrameVsyncMultiple = 1;
bool SleepTimingSelected = false;

int64_t RunDeferredDeletes(int64_t budget) { return budget; }

void RunFrame_DisplayReset()
{
    if (GR_Display.countdown > 1) {
        GR_DisplayResetTick();
        --GR_Display.countdown;
    } else if (GR_Display.countdown == 1) {
        GR_DisplayResetApply();
        GR_Display.countdown = 0;
    }
}
