// The builtins of tilemap elements and tile words: reading and writing cells by cell or by room
// pixel, clearing, resizing, moving and re-tiling tilemaps, the per-tilemap and global tile masks,
// making and removing tilemaps, packing and unpacking tile words, and drawing one tile or a whole
// tilemap at once. No cell is read or written outside its tilemap's grid. Main thread only.
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/text/number_truncation.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/transforms.h"
#include "rooms/layer_builtins/layer_arguments.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "rooms/layer_builtins/tileset_queries.h"
#include "rooms/layers/layer_draw.h"
#include "rooms/rooms/background.h"
#include "script/instances/instance.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps each bit of a tile word outside the index field. The tile_set_empty and tile_set_index
// builtins use it to drop the old index while preserving the rest of the word.
constexpr uint32_t TileBits_AllButIndex = ~TileWord_Index;

// Quiet lookup of argument 0 in the target room. Builtins that should report a missing tilemap go
// through TilemapOrWarn or print their own message.
LayerTilemapElement* TilemapFromArg(const RValue* args)
{
    return ElementFromArg<LayerTilemapElement>(LayerGetTargetRoom(), args, 0, LayerElement_Tilemap);
}

// The tilemap of the id argument; a missing one is reported on the debug console.
LayerTilemapElement* TilemapOrWarn(const RValue* args)
{
    LayerTilemapElement* tilemap = TilemapFromArg(args);
    // With no target room nothing is printed, yet null is still returned, so callers must test the
    // pointer in either case.
    if (tilemap == nullptr && LayerGetTargetRoom() != nullptr)
        DebugConsolePrintf("%s() - couldn't find specified tilemap\n", BuiltinName());
    return tilemap;
}

// The tile index the masks leave of a word.
uint32_t MaskedIndex(const LayerTilemapElement* tilemap, uint32_t word)
{
    // Both masks apply, so a bit cleared in either one is gone: index 5 (binary 101) under a
    // tilemap mask without bit 0 becomes 4. The setters use this for their range test alone and
    // store the word unmasked.
    return word & tilemap->mask & TilemapGlobalMask & TileWord_Index;
}

// A grid position counted in cells, x being the column and y the row. It carries no guarantee of
// lying inside a tilemap; PixelToCell or CellInside has to establish that before CellAt is used.
struct Cell {
    int32_t x;
    int32_t y;
};

// The cell under a room pixel, false when the pixel lies outside the grid (a NaN pixel does).
bool PixelToCell(const LayerTilemapElement* tilemap, const CBackground* tileset, float px, float py, Cell& cell)
{
    // A tilemap's position is relative to its layer, so both offsets are subtracted. This reads
    // tilemap->layer without a test; PixelTileset has already ruled out null.
    const float dx = px - (tilemap->x + tilemap->layer->x);
    const float dy = py - (tilemap->y + tilemap->layer->y);
    // The factors become floats before the multiplication, so a large grid with large tiles cannot
    // overflow a 32-bit integer.
    const float width = float(tilemap->width) * float(tileset->tileWidth);
    const float height = float(tilemap->height) * float(tileset->tileHeight);
    // Written as a negated "inside" test because comparisons with NaN are false, which makes a NaN
    // pixel fail here. The far edges are exclusive: with 10 columns of 16 pixels, dx = 159 is in
    // column 9 and dx = 160 is outside.
    if (!(dx >= 0 && dx < width && dy >= 0 && dy < height)) return false;
    // With 16-pixel tiles, dx = 35 gives 2.1875 and so column 2. Multiplying by a rounded
    // reciprocal can land a pixel just short of the far edge on the column count itself, and the
    // clamp brings it back to the last column. A tile width of zero makes the extent zero, so the
    // test above returns before this division.
    cell.x = std::clamp(ClampToInt32(std::floor(dx * (1.0f / float(tileset->tileWidth)))), 0, tilemap->width - 1);
    cell.y = std::clamp(ClampToInt32(std::floor(dy * (1.0f / float(tileset->tileHeight)))), 0, tilemap->height - 1);
    return true;
}

// Guards the builtins that take cell coordinates straight from a script. The upper bounds are
// exclusive, so a tilemap of width 10 has columns 0 to 9.
bool CellInside(const LayerTilemapElement* tilemap, int32_t cx, int32_t cy)
{
    return cx >= 0 && cx < tilemap->width && cy >= 0 && cy < tilemap->height;
}

// Cells are stored row by row: in a tilemap 10 wide, column 3 of row 2 is entry 23. The product is
// formed in 64 bits so that row times width cannot overflow. There is no check here, so the caller
// must know that cells is not null and the cell is inside. The returned reference serves both
// reads and writes.
uint32_t& CellAt(LayerTilemapElement* tilemap, Cell cell)
{
    return tilemap->cells[int64_t(cell.y) * tilemap->width + cell.x];
}

// The tilemap, its layer, cells and tileset as the pixel builtins need them, each missing part
// reported (the setter's errors end in `ending`); null tileset after a report.
const CBackground* PixelTileset(LayerTilemapElement*& tilemap, const RValue* args, const char* ending)
{
    // The pointer is handed back through the reference parameter. It can be non-null even when the
    // function returns null, for instance when the tileset is missing, so callers decide by the
    // returned tileset and not by the tilemap.
    tilemap = TilemapFromArg(args);
    if (tilemap == nullptr || tilemap->layer == nullptr) {
        if (LayerGetTargetRoom() != nullptr) DebugConsolePrintf("%s() - couldn't find specified tilemap\n", BuiltinName());
        return nullptr;
    }
    // Tested here once so that the pixel builtins can call CellAt without a check of their own.
    if (tilemap->cells == nullptr) {
        ScriptError("%s() - tilemap element corrupted%s", BuiltinName(), ending);
        return nullptr;
    }
    // The tile size comes from the tileset, which is why a pixel cannot be turned into a cell
    // without one.
    const CBackground* tileset = Background_GetByIndex(tilemap->tileset);
    if (tileset == nullptr) ScriptError("%s() - could not find tileset for this map%s", BuiltinName(), ending);
    return tileset;
}

// Picks the depth for the immediate drawing builtins. A forced depth wins and is returned as it
// stands, without the clamp. Otherwise an instance's own depth is used, or the current
// GR_DrawDepth when self is null or another kind of object, and that value is limited to the range
// from -DrawDepthLimit to DrawDepthLimit. The kind test must come before the cast to CInstance.
float DrawDepthOf(KWObjectBase* self)
{
    if (LayerForcedDrawDepth.forced) return LayerForcedDrawDepth.depth;
    const float depth = self != nullptr && self->objectKind == ObjectKind_Instance ? static_cast<CInstance*>(self)->depth
                                                                                     : GR_DrawDepth;
    return std::clamp(depth, -DrawDepthLimit, DrawDepthLimit);
}

// Takes no arguments and does not test the count, so extra ones are ignored.
void F_TilemapGetGlobalMask(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, TilemapGlobalMask);
}

// Starts from a layer, not an element id, and gives scripts the id that the other tilemap builtins
// expect as their first argument. Without a layer the result is -1 and a console message.
void F_LayerTilemapGetId(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0);
    if (layer == nullptr) {
        DebugConsolePrintf("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    BuiltinResult_Real(result, LayerOwnElementId(layer, LayerElement_Tilemap));
}

// The result is -1 in all cases, so a script that needs to know whether the tilemap is gone has to
// ask layer_tilemap_exists.
void F_LayerTilemapDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    LayerElementRemove(LayerGetTargetRoom(), ArgInt32(args, 0), true, false);
}

// Serves the tileset, size and position getters. The position comes back as stored, relative to
// the layer: with the layer at x = 100 and the tilemap at x = 20, the answer is 20, while
// PixelToCell measures from 120.
template <typename T, T LayerTilemapElement::*Field>
void F_GetTilemapField(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (const LayerTilemapElement* tilemap = TilemapFromArg(args)) BuiltinResult_Field(result, tilemap->*Field);
}

// Suited to fields that can change on their own. Width and height must not be written through it,
// because the cells array has to match them; they go through F_SetTilemapSize.
template <typename T, T LayerTilemapElement::*Field>
void F_SetTilemapField(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    if (LayerTilemapElement* tilemap = TilemapFromArg(args)) tilemap->*Field = ArgAs<T>(args, 1);
}

// The size belongs to the tileset, not the tilemap, so it is looked up on each call and follows a
// change made with tilemap_tileset. An unknown tilemap is ignored quietly, but a tilemap whose
// tileset cannot be found raises a script error.
template <int32_t CBackground::*Field>
void F_GetTileSize(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    const LayerTilemapElement* tilemap = TilemapFromArg(args);
    if (tilemap == nullptr) return;
    if (const CBackground* tileset = Background_GetByIndex(tilemap->tileset))
        BuiltinResult_Real(result, tileset->*Field);
    else
        ScriptError("%s() - could not find tileset for this map", BuiltinName());
}

// Width chooses which dimension the argument replaces, and the other is passed back unchanged. On
// a 10 by 8 tilemap, setting the width to 20 asks for 20 by 8, and setting the height to 20 asks
// for 10 by 20. Going through LayerTilemap_Resize keeps the cells in step with the size.
template <bool Width>
void F_SetTilemapSize(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    LayerTilemapElement* tilemap = TilemapFromArg(args);
    if (tilemap == nullptr) return;
    const int32_t size = ArgInt32(args, 1);
    LayerTilemap_Resize(tilemap, Width ? size : tilemap->width, Width ? tilemap->height : size);
}

// Changes one value shared by all tilemaps, since MaskedIndex combines it with each tilemap's own
// mask. Cells are not touched, and a wrong argument count leaves the mask as it was.
void F_TilemapSetGlobalMask(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (ArgCountIs(argc, 1)) TilemapGlobalMask = ArgUInt32(args, 0);
}

// Kept apart from F_GetTilemapField because a missing tilemap is reported on the console here
// instead of being passed over in silence.
void F_TilemapGetMask(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (const LayerTilemapElement* tilemap = TilemapOrWarn(args)) BuiltinResult_Real(result, tilemap->mask);
}

void F_TilemapGetFrame(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (const LayerTilemapElement* tilemap = TilemapOrWarn(args)) BuiltinResult_Real(result, tilemap->animationFrame);
}

// Searches the given layer's list, not the whole room, so a tilemap that exists on another layer
// gives 0. An element with the right id but another kind gives 0 too.
void F_LayerTilemapExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 2)) return;
    const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0);
    if (layer == nullptr) {
        DebugConsolePrintf("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const LayerElement* element = LayerListFind(layer, ArgInt32(args, 1));
    if (element != nullptr && element->kind == LayerElement_Tilemap) BuiltinResult_Real(result, 1);
}

void F_TilemapClear(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    LayerTilemapElement* tilemap = TilemapFromArg(args);
    if (tilemap == nullptr) return;
    if (tilemap->cells == nullptr) {
        ScriptError("tilemap_clear() - tilemap element corrupted");
        return;
    }
    // The cell count is multiplied in 64 bits, since width times height may not fit in 32. The
    // same word goes into each cell, with whatever flip, mirror and rotate bits it carries.
    std::fill_n(tilemap->cells, int64_t(tilemap->width) * tilemap->height, uint32_t(ArgInt32(args, 1)));
}

// Stores the mask without altering any cell, so putting the old mask back restores the earlier
// view of the map.
void F_TilemapSetMask(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    if (LayerTilemapElement* tilemap = TilemapOrWarn(args)) tilemap->mask = ArgUInt32(args, 1);
}

// Returns the stored word without applying either mask. A cell outside the grid leaves -1 and
// prints nothing.
void F_TilemapGet(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 3)) return;
    LayerTilemapElement* tilemap = TilemapOrWarn(args);
    if (tilemap == nullptr) return;
    if (tilemap->cells == nullptr) {
        ScriptError("tilemap_get() - tilemap element corrupted");
        return;
    }
    const Cell cell{ArgInt32(args, 1), ArgInt32(args, 2)};
    if (CellInside(tilemap, cell.x, cell.y)) BuiltinResult_Real(result, CellAt(tilemap, cell));
}

// The pixel queries: the cell word, or the cell's column or row.
template <int32_t Answer>
void F_PixelQuery(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 3)) return;
    LayerTilemapElement* tilemap = nullptr;
    // This call fills in tilemap through the reference, so it must run before PixelToCell. The
    // test for a null tileset comes first in the condition below, and short-circuiting then keeps
    // PixelToCell from using missing parts.
    const CBackground* tileset = PixelTileset(tilemap, args, "");
    Cell cell{};
    if (tileset == nullptr || !PixelToCell(tilemap, tileset, ArgFloat(args, 1), ArgFloat(args, 2), cell)) return;
    // Answer is fixed at compile time: 0 returns the cell word, 1 the column and 2 the row. A
    // pixel outside the grid never gets this far and leaves -1.
    if constexpr (Answer == 0) BuiltinResult_Real(result, CellAt(tilemap, cell));
    else BuiltinResult_Real(result, Answer == 1 ? cell.x : cell.y);
}

// Draws at the position given in arguments 1 and 2 instead of taking it from the element. Unlike
// most builtins here it needs self, from which DrawDepthOf takes the depth.
void F_DrawTilemap(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 3, "draw_tilemap() - wrong number of arguments")) return;
    const LayerTilemapElement* tilemap = TilemapFromArg(args);
    if (tilemap == nullptr) {
        DebugConsolePrintf("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    if (tilemap->cells == nullptr) {
        ScriptError("draw_tilemap() - tilemap element corrupted");
        return;
    }
    DrawTilemapElement(ViewCull, nullptr, *tilemap, ArgFloat(args, 1), ArgFloat(args, 2), DrawDepthOf(self));
}

// Reports success as a bool: false is stored first and becomes true after the cell is written.
// Each refusal on the way, whether silent or reported, therefore answers false.
void F_TilemapSet(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Bool(result, false);
    if (!ArgCountIs(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
    LayerTilemapElement* tilemap = TilemapOrWarn(args);
    if (tilemap == nullptr) return;
    // Missing cells are treated as an empty tilemap and noted on the console, where tilemap_get
    // and tilemap_clear raise a script error.
    if (tilemap->cells == nullptr) {
        DebugConsolePrintf("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const uint32_t word = uint32_t(ArgInt32(args, 1));
    const Cell cell{ArgInt32(args, 2), ArgInt32(args, 3)};
    if (!CellInside(tilemap, cell.x, cell.y)) return;
    const CBackground* tileset = Background_GetByIndex(tilemap->tileset);
    // The range test needs a tileset and is skipped without one, so the word is then stored
    // unchecked. With 64 tiles, masked index 63 passes and 64 is refused. Widening to 64 bits
    // avoids comparing an unsigned index with a signed count.
    if (tileset != nullptr && int64_t(MaskedIndex(tilemap, word)) >= tileset->tileCount) {
        DebugConsolePrintf("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The full word is stored, not the masked index, so its bits outside the index survive and a
    // later change of mask can reveal index bits hidden now.
    CellAt(tilemap, cell) = word;
    BuiltinResult_Bool(result, true);
}

// Differs from tilemap_set in that the tileset is required, because its tile size turns the pixel
// into a cell. The word is argument 1 and the pixel arguments 2 and 3. A pixel outside the grid
// answers false without a message.
void F_TilemapSetAtPixel(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Bool(result, false);
    if (!ArgCountIs(argc, 4)) return;
    LayerTilemapElement* tilemap = nullptr;
    const CBackground* tileset = PixelTileset(tilemap, args, "\n");
    Cell cell{};
    if (tileset == nullptr || !PixelToCell(tilemap, tileset, ArgFloat(args, 2), ArgFloat(args, 3), cell)) return;
    const uint32_t word = uint32_t(ArgInt32(args, 1));
    if (int64_t(MaskedIndex(tilemap, word)) >= tileset->tileCount) {
        DebugConsolePrintf("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    CellAt(tilemap, cell) = word;
    BuiltinResult_Bool(result, true);
}

// A tile index past the tileset is reported and draws nothing.
void F_DrawTile(RValue& result, KWObjectBase* self, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 5, "draw_tile() - wrong number of arguments")) return;
    // Argument 0 is the index of a tileset, not the id of a tilemap element, and is passed on to
    // DrawTile.
    const int32_t index = ArgInt32(args, 0);
    const CBackground* tileset = Background_GetByIndex(index);
    if (tileset == nullptr) {
        DebugConsolePrintf("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t word = uint32_t(ArgInt32(args, 1));
    // No tilemap takes part, so neither the per-tilemap mask nor the global one is applied; the
    // bare index is compared with the tile count.
    if (int64_t(word & TileWord_Index) >= tileset->tileCount) {
        DebugConsolePrintf("draw_tile() - tile index outside tile set count\n");
        return;
    }
    DrawTile(index, word, ArgInt32(args, 2), ArgFloat(args, 3), ArgFloat(args, 4), DrawDepthOf(self));
}

// A grid past the cell limit is refused, sizes below 1 become 1, and no element is made unless
// its cells are.
void F_LayerTilemapCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 6)) return;
    CRoom* room = LayerGetTargetRoom();
    RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        ScriptError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // Every argument is read before the element is taken: a read's script error leaves no element
    // out of its pool.
    const float x = ArgFloat(args, 1), y = ArgFloat(args, 2);
    const int32_t tileset = ArgInt32(args, 3);
    // Raising the sizes to 1 before the resize means a script passing 0 or a negative number still
    // gets a grid of at least one cell.
    const int32_t width = std::max(ArgInt32(args, 4), 1), height = std::max(ArgInt32(args, 5), 1);
    auto* tilemap = static_cast<LayerTilemapElement*>(LayerPool_TakeElement(LayerElement_Tilemap));
    // The cells are made before the element joins a layer. If that fails the element goes back
    // through LayerElement_Recycle, and the result stays -1 with the room unchanged.
    if (!LayerTilemap_Resize(tilemap, width, height)) {
        LayerElement_Recycle(tilemap);
        return;
    }
    tilemap->x = x;
    tilemap->y = y;
    tilemap->tileset = tileset;
    BuiltinResult_Real(result, LayerAddScriptElement(room, layer, tilemap));
}

// Tile words: results are the word as a signed 32-bit integer.
void WordResult(RValue& result, uint32_t word) { BuiltinResult_Real(result, int32_t(word)); }

// An empty tile is one whose index is 0. Clearing just those bits keeps the rest of the word, so
// the result need not be 0.
void F_TileSetEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (ArgCountIs(argc, 1)) WordResult(result, uint32_t(ArgInt32(args, 0)) & TileBits_AllButIndex);
}

// Message is a template argument, which must point to an object with static storage; a string
// literal is not allowed there, hence the named arrays further down.
template <uint32_t Bits, const char* Message>
void F_GetWordBits(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, Message)) return;
    const uint32_t bits = uint32_t(ArgInt32(args, 0)) & Bits;
    // The index is returned as a number, while a flag is reduced to 0 or 1 so that scripts do not
    // see the bit's position in the word.
    if constexpr (Bits == TileWord_Index) BuiltinResult_Real(result, bits);
    else BuiltinResult_Real(result, bits != 0 ? 1 : 0);
}

// The counterpart of tile_set_empty. A word with index 0 counts as empty even if other bits are
// set.
void F_TileGetEmpty(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1, "tilemap_tile_get_empty() - wrong number of arguments")) return;
    BuiltinResult_Real(result, (uint32_t(ArgInt32(args, 0)) & TileWord_Index) == 0 ? 1 : 0);
}

void F_TileSetIndex(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    // The old index is cleared before the new one is merged in. Without that the two would mix:
    // putting index 5 over index 2 would give 7.
    WordResult(result, (uint32_t(ArgInt32(args, 0)) & TileBits_AllButIndex) | uint32_t(ArgInt32(args, 1)));
}

// Sets or clears one flag and leaves the other bits alone. The argument counts as true above 0.5,
// so 1 sets the bit, while 0.5, 0 and negative values clear it.
template <uint32_t Bit>
void F_SetWordBit(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    const uint32_t word = uint32_t(ArgInt32(args, 0));
    WordResult(result, ArgFloat(args, 1) > 0.5f ? word | Bit : word & ~Bit);
}

// These arrays live at namespace scope so that their addresses can be template arguments of
// F_GetWordBits.
constexpr char GetIndexMessage[] = "tilemap_tile_get_index() - wrong number of arguments";
constexpr char GetFlipMessage[] = "tilemap_tile_get_flip() - wrong number of arguments";
constexpr char GetMirrorMessage[] = "tilemap_tile_get_mirror() - wrong number of arguments";
constexpr char GetRotateMessage[] = "tilemap_tile_get_rotate() - wrong number of arguments";

}  // namespace

// Makes the handlers callable from scripts. Where several lines share a template, the template
// arguments alone decide which field, dimension or bit a script name reaches, so a slip there
// still compiles.
void TilemapBuiltins_Register()
{
    using T = LayerTilemapElement;
    Builtin_Register("tilemap_get_global_mask", F_TilemapGetGlobalMask, 0);
    Builtin_Register("layer_tilemap_get_id", F_LayerTilemapGetId, 1);
    Builtin_Register("layer_tilemap_destroy", F_LayerTilemapDestroy, 1);
    Builtin_Register("tilemap_get_tileset", F_GetTilemapField<int32_t, &T::tileset>, 1);
    Builtin_Register("tilemap_get_tile_width", F_GetTileSize<&CBackground::tileWidth>, 1);
    Builtin_Register("tilemap_get_tile_height", F_GetTileSize<&CBackground::tileHeight>, 1);
    Builtin_Register("tilemap_get_width", F_GetTilemapField<int32_t, &T::width>, 1);
    Builtin_Register("tilemap_get_height", F_GetTilemapField<int32_t, &T::height>, 1);
    Builtin_Register("tilemap_set_width", F_SetTilemapSize<true>, 1);
    Builtin_Register("tilemap_set_height", F_SetTilemapSize<false>, 1);
    Builtin_Register("tilemap_get_x", F_GetTilemapField<float, &T::x>, 1);
    Builtin_Register("tilemap_get_y", F_GetTilemapField<float, &T::y>, 1);
    Builtin_Register("tilemap_set_global_mask", F_TilemapSetGlobalMask, 1);
    Builtin_Register("tilemap_get_mask", F_TilemapGetMask, 1);
    Builtin_Register("tilemap_get_frame", F_TilemapGetFrame, 1);
    Builtin_Register("tileset_get_texture", F_TilesetGetTexture, 1);
    Builtin_Register("tileset_get_uvs", F_TilesetGetUvs, 1);
    Builtin_Register("tileset_get_name", F_TilesetGetName, 1);
    Builtin_Register("tileset_get_info", F_TilesetGetInfo, 1);
    Builtin_Register("layer_tilemap_exists", F_LayerTilemapExists, 2);
    // Replaces the tileset index only. The cells keep their words, which from then on refer to
    // tiles of the new tileset.
    Builtin_Register("tilemap_tileset", F_SetTilemapField<int32_t, &T::tileset>, 2);
    Builtin_Register("tilemap_x", F_SetTilemapField<float, &T::x>, 2);
    Builtin_Register("tilemap_y", F_SetTilemapField<float, &T::y>, 2);
    Builtin_Register("tilemap_clear", F_TilemapClear, 2);
    Builtin_Register("tilemap_set_mask", F_TilemapSetMask, 2);
    Builtin_Register("tilemap_get", F_TilemapGet, 3);
    // The three pixel queries share one handler, and the number must agree with the meaning given
    // to Answer there: word, column, row.
    Builtin_Register("tilemap_get_at_pixel", F_PixelQuery<0>, 3);
    Builtin_Register("tilemap_get_cell_x_at_pixel", F_PixelQuery<1>, 3);
    Builtin_Register("tilemap_get_cell_y_at_pixel", F_PixelQuery<2>, 3);
    Builtin_Register("draw_tilemap", F_DrawTilemap, 3);
    Builtin_Register("tilemap_set", F_TilemapSet, 4);
    Builtin_Register("tilemap_set_at_pixel", F_TilemapSetAtPixel, 4);
    Builtin_Register("draw_tile", F_DrawTile, 5);
    Builtin_Register("layer_tilemap_create", F_LayerTilemapCreate, 6);
    // From here on the builtins work on tile words as plain values and touch no tilemap. A script
    // reads a word with tilemap_get, alters it with these, and must store it with tilemap_set for
    // the map to change.
    Builtin_Register("tile_set_empty", F_TileSetEmpty, 1);
    Builtin_Register("tile_get_empty", F_TileGetEmpty, 1);
    Builtin_Register("tile_get_index", F_GetWordBits<TileWord_Index, GetIndexMessage>, 1);
    Builtin_Register("tile_get_flip", F_GetWordBits<TileWord_Flip, GetFlipMessage>, 1);
    Builtin_Register("tile_get_mirror", F_GetWordBits<TileWord_Mirror, GetMirrorMessage>, 1);
    Builtin_Register("tile_get_rotate", F_GetWordBits<TileWord_Rotate, GetRotateMessage>, 1);
    Builtin_Register("tile_set_index", F_TileSetIndex, 2);
    Builtin_Register("tile_set_flip", F_SetWordBit<TileWord_Flip>, 2);
    Builtin_Register("tile_set_mirror", F_SetWordBit<TileWord_Mirror>, 2);
    Builtin_Register("tile_set_rotate", F_SetWordBit<TileWord_Rotate>, 2);
}
