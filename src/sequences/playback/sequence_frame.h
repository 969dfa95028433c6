// What the frame's passes need of sequences: their own room events, their per-frame update and the
// events they collect. Defined by the rooms (rooms/layers/sequence_room_pass.cpp), which hold the
// sequence elements. Main thread only.
#pragma once

#include <cstdint>

class CRoom;

// The current room's playing sequences run their override of (type, subtype).
void Sequences_RoomEvent(int32_t type, int32_t subtype);
// Updates every sequence element of the room in list order, then delivers the messages and runs
// the moments their heads crossed.
void Sequences_UpdateRoom(CRoom* room);
// Delivers the messages of the sprites' own sequences queued this frame and empties the queue.
void Sequences_PostFrameEvents();
