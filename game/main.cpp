// The zorove executable: the runner with the game linked in.
#include "core/console.h"
#include "core/memory_manager.h"
#include "platform/clock.h"

int main()
{
    MemoryManager_Init();
    Timing_Init();
    DebugConsolePrintf("zorove runner\n");
    DebugConsolePrintf("No game loader yet: the runner cannot load a game data file.\n");
    return 1;
}
