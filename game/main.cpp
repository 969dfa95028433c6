// The zorove executable: the runner with the game linked in.
#include "core/memory/memory_manager.h"
#include "game/link/game_link.h"
#include "platform/system/clock.h"
#include "platform/window/window.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"

int main(int argc, char** argv)
{
    MemoryManager_Init();
    Timing_Init();
    // A SIGTERM or SIGINT closes the window whenever it comes, start-up and restarts included.
    PlatformWindow_TakeTerminationSignals();
    GameLink_SetFill(GameLink_Fill);
    return RunnerMain(argc, argv, StartupPhases);
}
