#include "rooms/room.h"

CRoom* CurrentRoom = nullptr;
CInstance* LayerScriptInstance = nullptr;
