/*
 * Empty bodies let callers link and run while drawing nothing.
 */
#include "draw/frame/tile_draw.h"

void DrawTile(const CBackground*, uint32_t, int32_t, float, float, float) {}

void DrawTilemapElement(const RoomLayer*, const LayerTilemapElement*, float, float, float) {}
