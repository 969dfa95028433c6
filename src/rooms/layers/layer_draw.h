// The renderers of a layer's elements: backgrounds (tiled, stretched, or a colour fill when the
// sprite is missing), sprites, single tiles, legacy tile blocks and tilemaps, each in room
// coordinates under the current view and at the current draw depth. draw_tilemap and draw_tile
// reach the tilemap and tile renderers directly. Main thread only.
// Invariant: a tileset is trusted for nothing: a cell whose tile or frame lies outside the
// tileset's tables, or a tileset without columns, tile size or frames, draws nothing.
#pragma once

#include "gfx/state/transforms.h"

#include <cstdint>

struct RoomLayer;
struct LayerBackgroundElement;
struct LayerElement;
struct LayerSpriteElement;
struct LayerTileElement;
struct LayerOldTileBlockElement;
struct LayerTilemapElement;
struct RoomTile;

// Held while the room draw walks layers and their elements (walks may nest): the layers and
// elements that scripts remove meanwhile stay out of their pools until the outermost walk ends,
// so the walk never steps into a recycled record; the walk skips them.
class LayerDrawWalk {
public:
    LayerDrawWalk();
    ~LayerDrawWalk();
    LayerDrawWalk(const LayerDrawWalk&) = delete;
    LayerDrawWalk& operator=(const LayerDrawWalk&) = delete;
};

bool LayerDrawWalk_Removed(const RoomLayer* layer);
bool LayerDrawWalk_Removed(const LayerElement* element);
// True when a walk runs: the record is then kept for recycling at the walk's end.
bool LayerDrawWalk_Defer(RoomLayer* layer);
bool LayerDrawWalk_Defer(LayerElement* element);

// The mask every tile word is taken through before drawing (tilemap_set_global_mask).
extern uint32_t TilemapGlobalMask;

// Tile word bits: the tile index, then mirror, flip and a quarter turn.
constexpr uint32_t TileWord_Index = 0x7FFFF;
constexpr uint32_t TileWord_Mirror = 1u << 28;
constexpr uint32_t TileWord_Flip = 1u << 29;
constexpr uint32_t TileWord_Rotate = 1u << 30;

// The room's size scales a stretched background.
void DrawBackgroundElement(const ViewCullRect& rect, const RoomLayer& layer, const LayerBackgroundElement& element,
    int32_t roomWidth, int32_t roomHeight);
void DrawSpriteElement(const RoomLayer& layer, const LayerSpriteElement& element);
void DrawTileElement(const ViewCullRect& rect, const RoomLayer& layer, const LayerTileElement& element);
void DrawOldTileBlocks(const ViewCullRect& rect, const RoomLayer& layer, const LayerOldTileBlockElement& element);
// A legacy tile of a room without layers, culled against the rectangle.
void DrawLegacyTile(const ViewCullRect& rect, const RoomTile& tile, float offsetX, float offsetY);
// With a layer the position is the element's plus the layer's offset and the depth the current
// draw depth; without one (draw_tilemap) the given position and depth.
void DrawTilemapElement(const ViewCullRect& rect, const RoomLayer* layer, const LayerTilemapElement& element, float x,
    float y, float depth);
// One cell of a tileset in the draw colour and alpha; the frame wraps into the tileset's frames.
void DrawTile(int32_t tileset, uint32_t cell, int32_t frame, float x, float y, float depth);
