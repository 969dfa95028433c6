#include "shell/startup/options.h"

#include "core/runtime/startup_settings.h"
#include "gfx/device/game_window.h"
#include "platform/system/clock.h"


OrientationSettings Orientation;

namespace {

// A sleep never waits longer than 3 seconds, so a larger margin means the same as 3000.

}  // namespace

void Options_SetDefaults()
{
    Options = RunnerOptions{};
    GR_Window_SetColour(0xFFFFFF);
    Startup.showErrorMessageBoxes = !Startup.headless;
}

void Options_SetSleepMargin(long milliseconds) { SleepMargin_Set(milliseconds); }
