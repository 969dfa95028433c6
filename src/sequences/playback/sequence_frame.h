// What the frame's passes need of sequences and time sources: the time-source roots advanced by
// real and game time, the sequences' own room events, their per-frame update and the events they
// collect. The sequence manager and the time sources are not built yet, so there is nothing to
// advance, update or post. Main thread only.
#pragma once

#include <cstdint>

class CRoom;

// The two real-time roots, by the microseconds since the previous frame.
void TimeSources_AdvanceRealTime(int64_t elapsed);
// The time-source pass: the two real-time roots update, the stateful root gains the tick delta,
// and each root fires its due sources.
void TimeSources_Pass(int64_t tickDelta);
void Sequences_RoomEvent(int32_t type, int32_t subtype);
void Sequences_UpdateRoom(CRoom* room);
void Sequences_PostFrameEvents();
