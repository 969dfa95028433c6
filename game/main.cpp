// The zorove executable: the runner with the game linked in.
#include "core/memory_manager.h"
#include "platform/clock.h"
#include "shell/runner_main.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    MemoryManager_Init();
    Timing_Init();
    return RunnerMain(argc, argv, StartupPhases);
}
