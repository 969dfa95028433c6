// The room record and the runner's current room (null between rooms). Main thread only.
#pragma once

#include <cstdint>

class CInstance;

class CRoom {};

extern CRoom* CurrentRoom;

// The placeholder instance that runs layer begin and end scripts, made on first use.
extern CInstance* LayerScriptInstance;

// The room's name, or "<undefined>" for an index without a room. Until the rooms are built no
// index names one.
const char* Room_GetName(int32_t index);
