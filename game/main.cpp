// The zorove executable: the runner with the game linked in.
#include "core/memory/memory_manager.h"
#include "game/link/game_link.h"
#include "platform/system/clock.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"

int main(int argc, char** argv)
{
    MemoryManager_Init();
    Timing_Init();
    GameLink_SetFill(GameLink_Fill);
    return RunnerMain(argc, argv, StartupPhases);
}
