// Stand-ins for the tileset table until the background assets land.
#include "rooms/layer.h"

bool Tileset_GetAnimation(int32_t, int32_t*, int64_t*) { return false; }
