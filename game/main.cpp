// The zorove executable: the runner with the game linked in.
#include "core/memory/memory_manager.h"
#include "platform/system/clock.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"

int main(int argc, char** argv)
{
    MemoryManager_Init();
    Timing_Init();
    return RunnerMain(argc, argv, StartupPhases);
}
