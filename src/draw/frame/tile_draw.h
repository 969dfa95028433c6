// Immediate drawing of tiles and whole tilemaps for draw_tile and draw_tilemap. The layer
// renderers fill these in; until then they draw nothing. Main thread only.
#pragma once

#include <cstdint>

class CBackground;
struct LayerTilemapElement;
struct RoomLayer;

// One tile of `tileset`, its cell word masked by the global tile mask only; `frame` already lies
// within the tileset's frames per tile.
void DrawTile(const CBackground* tileset, uint32_t cell, int32_t frame, float x, float y, float depth);
// A whole tilemap; without a layer at (x, y) and `depth` as given.
void DrawTilemapElement(const RoomLayer* layer, const LayerTilemapElement* element, float x, float y, float depth);
