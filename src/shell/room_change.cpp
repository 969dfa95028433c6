/*
 * Defines the pending room change code, which starts as no change.
 */
#include "shell/room_change.h"

int32_t PendingRoomChange = RoomChange_None;
