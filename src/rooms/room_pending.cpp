// Stand-ins for the operations the room changes and the tick call that neither the room table nor
// the layer manager defines yet: a game load loads nothing, and removing a layer element by id
// removes nothing.
#include "rooms/layer.h"
#include "rooms/room.h"

void GameLoad_Read() {}
void LayerElementRemove(CRoom*, int32_t, bool, bool) {}
