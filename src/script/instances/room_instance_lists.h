// The instance lists every room keeps: the active instances in ascending depth order, linked
// through depthNext, and the deactivated ones. CRoom (rooms/rooms/room.h) holds them as its base,
// so the instance walks of the core read the lists of the room that runs without the rooms.
#pragma once

#include <cstdint>

class CInstance;

struct CRoomInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
    // New after every insertion and removal, and never given to another list: a walk of the list
    // kept with its stamp stays true while the stamp is the same.
    uint64_t stamp = 0;
};

// Every change of a list's members or order calls it.
inline void RoomInstanceList_Changed(CRoomInstanceList& list)
{
    static uint64_t lastStamp = 0;
    list.stamp = ++lastStamp;
}

struct RoomInstanceLists {
    CRoomInstanceList activeInstances;
    CRoomInstanceList deactivatedInstances;
};

// The lists of the room that runs (CurrentRoom), or null while no room runs. The rooms define it.
RoomInstanceLists* CurrentRoomInstances();
// Takes the active instance out of the running room's active list and inserts it again by depth.
void CurrentRoom_ResortInstance(CInstance* instance);
