// Stand-ins for the layer operations until the layer manager lands.
#include "rooms/layer.h"
#include "rooms/room.h"

// Every operation here is empty: the lookups and LayerCreate give null and the instance query
// gives -1, so a caller must take a null layer as an ordinary answer, and the operations that
// assign, add, remove or move instances leave their arguments unread.
void CRoom::LoadLayers(const uint8_t*) {}
void CRoom::CopyLayers(const CRoom*) {}
void CRoom::StartLayers() {}
void CRoom::StopLayers() {}
void CRoom::FreeLayers() {}
void CRoom::UpdateLayers() {}
RoomLayer* LayerFindById(CRoom*, int32_t) { return nullptr; }
RoomLayer* LayerFindByName(CRoom*, const char*) { return nullptr; }
int32_t LayerGetInstanceLayerId(CRoom*, int32_t) { return -1; }
RoomLayer* LayerCreate(CRoom*, int32_t, const char*) { return nullptr; }
void LayerAssignInstance(CRoom*, CInstance*) {}
void LayerAddInstance(CRoom*, RoomLayer*, CInstance*) {}
void LayerRemoveInstance(CRoom*, CInstance*) {}
void LayerUpdateInstanceDepth(CRoom*, CInstance*) {}
void LayerSetLoadedMaxId(int32_t) {}
void LayerPools_Free() {}
void LayerRepositionInstance(CRoom*, CInstance*) {}
