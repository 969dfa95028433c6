/*
 * Sets up and tears down a room's id maps, answers each room table query as if there were no
 * rooms, and tells whether a pointer lies in the game data image.
 */
#include "rooms/room.h"

#include "rooms/layer.h"
#include "shell/game_data.h"

#include <functional>

CRoom* CurrentRoom = nullptr;
CInstance* LayerScriptInstance = nullptr;

CRoom::CRoom() : self(this)
{
    layerMap.Init(128);
    elementMap.Init(128);
    instanceElementMap.Init(128);
}

CRoom::~CRoom()
{
    // The layers go first, while the maps that index them still exist.
    FreeLayers();
    layerMap.Free();
    elementMap.Free();
    instanceElementMap.Free();
}

void CRoom::InsertInstanceByDepth(CInstance*) {}
void CRoom::RemoveCarriedInstance(CInstance*) {}

CRoom* Room_GetByIndex(int32_t) { return nullptr; }
bool Room_IndexValid(int32_t) { return false; }
int32_t Room_Count() { return 0; }
const char* Room_GetName(int32_t) { return "<undefined>"; }
bool IsInGameData(const void* pointer)
{
    const uint8_t* start = GameData.image;
    // std::less orders unrelated pointers, which a plain < does not promise. The end, start +
    // size, is already outside.
    return start != nullptr && !std::less<const void*>()(pointer, start) &&
           std::less<const void*>()(pointer, start + GameData.size);
}
