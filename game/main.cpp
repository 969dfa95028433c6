// The zorove executable: the runner with the game linked in.
#include "core/console.h"
#include "core/memory_manager.h"
#include "platform/clock.h"

int main()
{
    MemoryManager_Init();
    Timing_Init();
    DebugConsolePrintf("zorove runner\n");
    DebugConsolePrintf("Start-up and the main loop are not built yet: the runner cannot run a game.\n");
    return 1;
}
