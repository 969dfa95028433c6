// What the frame's passes need of sequences: their own room events, their per-frame update and the
// events they collect. The sequence manager is not built yet, so there is nothing to update or
// post. Main thread only.
#pragma once

#include <cstdint>

class CRoom;

void Sequences_RoomEvent(int32_t type, int32_t subtype);
void Sequences_UpdateRoom(CRoom* room);
void Sequences_PostFrameEvents();
