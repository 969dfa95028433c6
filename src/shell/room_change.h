// The pending room change: builtins and error reports only set the code; the frame driver acts on
// it after presenting. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t RoomChange_None = -1;
constexpr int32_t RoomChange_Abort = -400;

extern int32_t PendingRoomChange;
