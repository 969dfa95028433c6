/*
 * Starts with no room change pending and the event serial at zero.
 */
#include "core/runtime/runner_state.h"

bool RunnerStarted = false;
int32_t PendingRoomCode = RoomCode_None;
int64_t EventPassSerial = 0;
bool ArgumentRelative = false;
