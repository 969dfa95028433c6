// Stand-ins for the room table, run-time room and layer operations that the room changes and the
// tick call, until the room table and the layer manager define them. With these, no room exists:
// the room order is empty, no room is entered and a game load loads nothing.
#include "rooms/layer.h"
#include "rooms/room.h"

int32_t Room_First() { return -1; }
CRoom* Room_GetRuntime(int32_t) { return nullptr; }
void Room_SetRuntime(int32_t, CRoom*) {}
void GameLoad_Read() {}

void CRoom::CopyFrom(const CRoom*, bool, bool) {}
void CRoom::RemoveDestroyedInstances(bool) {}
void CRoom::ApplyActivationChanges() {}
void CRoom::RunPersistentCleanUp() {}
void CRoom::ScrollBackgrounds() {}
void CRoom::UnlinkInstance(CInstance*) {}

void LayerElementRemove(CRoom*, int32_t, bool, bool) {}
