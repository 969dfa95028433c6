// The room record and the runner's current room (null between rooms). Main thread only.
// A room keeps its instances in two lists chained through the instances' depth links: the active
// list, from the largest depth to the smallest, and the deactivated list.
#pragma once

#include <cstdint>

class CInstance;

struct CRoomInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
};

class CRoom {
public:
    bool persistent = false;
    CRoomInstanceList activeInstances;
    CRoomInstanceList deactivatedInstances;
};

extern CRoom* CurrentRoom;

// The placeholder instance that runs layer begin and end scripts, made on first use.
extern CInstance* LayerScriptInstance;

// The room's name, or "<undefined>" for an index without a room. Until the rooms are built no
// index names one.
const char* Room_GetName(int32_t index);
