#include "rooms/room.h"

CRoom* CurrentRoom = nullptr;
CInstance* LayerScriptInstance = nullptr;

const char* Room_GetName(int32_t) { return "<undefined>"; }
