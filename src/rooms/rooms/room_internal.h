// What the room files share among themselves and nobody else needs: the record lists every room
// owns, the instance list links and the table slots the ROOM reader fills. Included by src/rooms/rooms/room_*.cpp only.
// Invariant: a room's instance and tile record lists are blocks of its own (never shared with
// another room); the records they point at lie in the game data image or inside the block.
#pragma once

#include "rooms/rooms/room.h"

#include <cstdint>

// A block of the 64-bit count, `count` pointers and room for `stored` records after them, the
// pointers null.
template <typename Record>
RoomRecordList<Record>* RoomRecordList_Allocate(int64_t count, int64_t stored);

// A list of its own holding copies of the source's records (a null pointer stays null), with
// room for `extra` more records after them; null for a null source without extras.
template <typename Record>
RoomRecordList<Record>* RoomRecordList_Copy(const RoomRecordList<Record>* source, int64_t extra);

template <typename Record>
inline int64_t RoomRecordList_Count(const RoomRecordList<Record>* list)
{
    return list == nullptr ? 0 : list->count;
}

// Room table slots as the ROOM reader fills them: the room (replacing and deleting an earlier
// one) and a copy of its name. The table owns the creation code objects it makes.
void Room_SetSlot(int32_t index, CRoom* room, const char* name);
CCode* Room_MakeCreationCode(int32_t codeIndex);
// The ROOM reader records how many rooms the data file holds.
void Room_SetDataFileCount(int32_t count);

// Runs the clean-up event on the instance and marks it cleaned up.
void Room_CleanUpInstance(CInstance* instance);
