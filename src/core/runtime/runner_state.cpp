#include "core/runtime/runner_state.h"

#include "core/runtime/startup_settings.h"

bool RunnerStarted = false;
bool RunnerHeadless = false;
int32_t PendingRoomCode = RoomCode_None;
int64_t EventPassSerial = 0;
bool ArgumentRelative = false;

bool Runner_IsHeadless() { return RunnerHeadless || Startup.headless; }
