/*
 * Draws backgrounds, sprites, single tiles, legacy tile blocks and tilemaps, and holds back the
 * recycling of layer records while a draw walk is open. A tilemap is cut to the cells the view
 * reaches; each cell is masked, looked up in the tileset's frame table and written straight into
 * the vertex batch, or drawn through DrawCell when the tileset's texture does not allow that.
 * Records handed to LayerDrawWalk_Defer wait in shared lists until the outermost LayerDrawWalk
 * ends.
 */
#include "rooms/layers/layer_draw.h"

#include "core/errors/script_error.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/matrix.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/background.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// Applied to a cell before its bits are read, so under this initial value 0x80000005 is read as
// 0x00000005.
uint32_t TilemapGlobalMask = 0x7FFFFFFF;

namespace {

// Shared by nested walks: depth counts the open LayerDrawWalk objects, and the lists gain records
// only while it is above zero.
struct DrawWalkState {
    int32_t depth = 0;
    std::vector<RoomLayer*> layers;
    std::vector<LayerElement*> elements;
};

DrawWalkState DrawWalk;

constexpr char NineSliceBackground[] = "Background can't draw sprites that have nine-slice drawing enabled\n";
constexpr uint32_t WhiteCorners[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

// The whole target in one colour: clip space under identity matrices, culling and fog off.
void FillTarget(uint32_t colour, float alpha)
{
    const Matrix world = GR_GetMatrix(MatrixSlot_World), view = GR_GetMatrix(MatrixSlot_View),
                 projection = GR_GetMatrix(MatrixSlot_Projection);
    Matrix identity;
    Matrix_SetIdentity(&identity);
    GR_SetMatrices(&identity, &identity, &identity);
    RenderStates.PushState();
    RenderStates.SetRenderState(RenderState_CullMode, 0);
    RenderStates.SetRenderState(RenderState_FogEnable, 0);
    const uint32_t word = (colour & 0xFFFFFFu) | GR_Draw_AlphaByte(alpha) << 24;
    auto* vertices = static_cast<ColourVertex*>(
        VertexBuilder_Alloc(PrimitiveKind_TriangleStrip, nullptr, VertexFormat_Colour, 4));
    if (vertices != nullptr) {
        vertices[0] = {-1, -1, 1, word};
        vertices[1] = {-1, 1, 1, word};
        vertices[2] = {1, -1, 1, word};
        vertices[3] = {1, 1, 1, word};
    }
    // The quad only waits in the batch until this flush, which must therefore come before the
    // restore; otherwise it would be drawn under the caller's matrices, culling and fog.
    VertexBuilder_Flush();
    GR_SetMatrices(&world, &view, &projection);
    RenderStates.PopState();
}

// Edges that merely touch count as overlapping. A negative scale gives a negative size, hence the
// min and max: x 100 with width -32 spans 68 to 100.
bool Overlaps(const ViewCullRect& rect, float x, float y, float width, float height)
{
    const float left = std::min(x, x + width), right = std::max(x, x + width);
    const float top = std::min(y, y + height), bottom = std::max(y, y + height);
    return left <= rect.right && top <= rect.bottom && right >= rect.left && bottom >= rect.top;
}

// Where one tile of the tileset lies in its image.
struct TilePlace {
    float left, top;
};

// The frame as the tileset counts it: truncated, wrapped into its frames, NaN and infinities as 0.
int32_t WrapFrame(double frame, int32_t frames)
{
    if (!std::isfinite(frame)) return 0;
    // fmod keeps the sign of its first operand, so a negative remainder is raised by one full
    // round: with 4 frames, 5.7 becomes 1 and -1 becomes 3. The frame count must be above zero.
    const double wrapped = std::fmod(std::trunc(frame), double(frames));
    return int32_t(wrapped < 0 ? wrapped + frames : wrapped);
}

// Has to pass before any tile arithmetic: PlaceTile divides by the columns, VisibleRange by the
// tile size and WrapFrame by the frame count, so none of them may be zero.
bool UsableTileset(const CBackground* tileset)
{
    return tileset != nullptr && tileset->frameTable != nullptr && tileset->tileColumns > 0 && tileset->tileWidth > 0 &&
           tileset->tileHeight > 0 && tileset->frameCount > 0 && tileset->tileCount > 0;
}

// False for an empty cell, a tile outside the tileset and position 0.
bool PlaceTile(const CBackground& tileset, uint32_t cell, int32_t frame, TilePlace& place)
{
    const uint32_t tile = cell & TileWord_Index;
    if (tile == 0 || int64_t(tile) >= tileset.tileCount) return false;
    const int64_t position = tileset.frameTable[int64_t(tile) * tileset.frameCount + frame];
    if (position <= 0) return false;
    const int64_t column = position % tileset.tileColumns, row = position / tileset.tileColumns;
    // Each tile has a separator on both sides, so neighbours lie two apart. With 8 columns,
    // 32-pixel tiles and separators of 2, position 10 is column 2, row 1, at left 2 * 36 + 2 = 74
    // and top 36 + 2 = 38.
    place.left = float(column * (tileset.tileWidth + 2 * int64_t(tileset.horizontalSeparator)) +
                       tileset.horizontalSeparator);
    place.top = float(row * (tileset.tileHeight + 2 * int64_t(tileset.verticalSeparator)) + tileset.verticalSeparator);
    return true;
}

// One cell with its top-left corner at (x, y), mirrored, flipped and turned as its bits say.
void DrawCell(const CBackground& tileset, uint32_t cell, const TilePlace& place, float x, float y,
    const uint32_t colours[4], float alpha)
{
    const float w = float(tileset.tileWidth), h = float(tileset.tileHeight);
    const float m = (cell & TileWord_Mirror) ? 1.0f : 0.0f, f = (cell & TileWord_Flip) ? 1.0f : 0.0f;
    const bool rotated = (cell & TileWord_Rotate) != 0;
    // Mirroring, flipping and turning pivot on the tile's corner and swing it out of its cell; the
    // shift brings it back. A mirrored 16-pixel tile is drawn leftwards from x + 16. Once turned,
    // an unflipped tile's height runs leftwards, so it moves right by h, and a mirrored one moves
    // down by w.
    const float shiftX = rotated ? (1 - f) * h : m * w, shiftY = rotated ? m * w : f * h;
    tileset.DrawGeneral(place.left, place.top, w, h, x + shiftX, y + shiftY, 1 - 2 * m, 1 - 2 * f,
        rotated ? -90.0f : 0.0f, colours, alpha);
}

// Columns (or rows) of the map that reach into [low, high] of the view.
void VisibleRange(float low, float high, float origin, int32_t size, int32_t count, int32_t& first, int32_t& end)
{
    // Adding the size makes the end exclusive yet keeps a partly visible last cell: a view from
    // 100 to 420 over 32-pixel cells at origin 0 gives 3 and 14, so cells 3 to 13. The clamp to
    // the count is done in double, before the casts, so a distant view cannot overflow int32.
    const double start = std::trunc((double(low) - std::trunc(origin)) / size);
    const double stop = std::trunc((double(high) - std::trunc(origin) + size) / size);
    first = start > 0 ? int32_t(std::min(start, double(count))) : 0;
    end = stop > 0 ? int32_t(std::min(stop, double(count))) : 0;
}

// The quads one reservation of the batch takes: its vertex limit over six.
constexpr int64_t FastPathChunkQuads = 16384 / 6;

// Where the tileset's image lies on its texture, when it can be drawn cell by cell straight into
// the batch: a whole texture, or a page entry that is not trimmed.
struct TilesetTexture {
    D3DTexture* native = nullptr;
    float texelWidth = 0, texelHeight = 0;
    float originX = 0, originY = 0;  // the image's top-left corner on the texture, in pixels
};

bool FastPathTexture(const CBackground& tileset, TilesetTexture& out)
{
    const TexturePageEntry* page = tileset.GetTextureEntry();
    if (page == nullptr) {
        if (!GR_Texture_EnsureLoaded(tileset.textureId, false, false, false, true)) return false;
        const TextureEntry* entry = GR_Texture_Get(tileset.textureId, false, false, false, true);
        if (entry == nullptr || entry->native == nullptr) return false;
        out = {entry->native, entry->texelWidth, entry->texelHeight, 0, 0};
        return true;
    }
    // WriteCell reaches a pixel of the image by adding one fixed offset on the page, which
    // trimming or scaling would break; such a tileset is drawn through DrawCell instead.
    const bool untrimmed = page->targetX == 0 && page->targetY == 0 && page->targetWidth == page->boundingWidth &&
                           page->targetHeight == page->boundingHeight && page->sourceWidth == page->targetWidth &&
                           page->sourceHeight == page->targetHeight;
    if (!untrimmed) return false;
    const TextureEntry* entry = GR_Texture_Get(page->textureId, false, false, false, true);
    if (entry == nullptr || entry->native == nullptr) return false;
    out = {entry->native, entry->texelWidth, entry->texelHeight, float(page->sourceX), float(page->sourceY)};
    return true;
}

// Six vertices of one cell: (top-left, top-right, bottom-left) and (bottom-left, top-right,
// bottom-right), the texture corners mirrored, flipped and then turned as the cell's bits say.
void WriteCell(TexturedVertex* out, const TilesetTexture& texture, const CBackground& tileset, uint32_t cell,
    const TilePlace& place, float x, float y, float depth)
{
    const float w = float(tileset.tileWidth), h = float(tileset.tileHeight);
    float uL = (texture.originX + place.left) * texture.texelWidth, uR = uL + w * texture.texelWidth;
    float vT = (texture.originY + place.top) * texture.texelHeight, vB = vT + h * texture.texelHeight;
    // The swaps must precede the turn: in the other order, a mirrored and turned tile would look
    // as if it had been flipped and then turned.
    if (cell & TileWord_Mirror) std::swap(uL, uR);
    if (cell & TileWord_Flip) std::swap(vT, vB);
    // Corners top-left, top-right, bottom-right, bottom-left.
    float u[4] = {uL, uR, uR, uL}, v[4] = {vT, vT, vB, vB};
    if (cell & TileWord_Rotate) {
        // Each corner takes the texture coordinates of the one before it, top-left taking
        // bottom-left's, which turns the image a quarter clockwise while the quad stays put.
        const float lastU = u[3], lastV = v[3];
        for (int corner = 3; corner > 0; --corner) u[corner] = u[corner - 1], v[corner] = v[corner - 1];
        u[0] = lastU, v[0] = lastV;
    }
    const float px[4] = {x, x + w, x + w, x}, py[4] = {y, y, y + h, y + h};
    constexpr int order[6] = {0, 1, 3, 3, 1, 2};
    for (int i = 0; i < 6; ++i) {
        const int c = order[i];
        out[i] = {u[c], v[c], 0xFFFFFFFFu, px[c], py[c], depth};
    }
}

// Sets GR_DrawDepth for a scope and restores it on every way out, early returns included.
class DrawDepthScope {
public:
    explicit DrawDepthScope(float depth) : saved_(GR_DrawDepth) { GR_DrawDepth = depth; }
    ~DrawDepthScope() { GR_DrawDepth = saved_; }
    DrawDepthScope(const DrawDepthScope&) = delete;
    DrawDepthScope& operator=(const DrawDepthScope&) = delete;

private:
    float saved_;
};

// The visible cells written straight into the batch, reserved in chunks; what a chunk keeps unused
// goes back to the batch.
void DrawTilemapFast(const CBackground& tileset, const TilesetTexture& texture, const LayerTilemapElement& element,
    uint32_t mask, int32_t frame, float x, float y, float depth, int32_t firstColumn, int32_t endColumn,
    int32_t firstRow, int32_t endRow)
{
    // Counts the cells from the current one to the end of the range, skipped ones included, and
    // caps each reservation: a range of 100 by 50 filled cells takes 2730 quads, then 2270.
    int64_t remaining = int64_t(endColumn - firstColumn) * (endRow - firstRow);
    TexturedVertex* out = nullptr;
    int64_t free = 0;
    for (int32_t row = firstRow; row < endRow; ++row) {
        for (int32_t column = firstColumn; column < endColumn; ++column, --remaining) {
            const uint32_t cell = element.cells[int64_t(row) * element.width + column] & mask;
            TilePlace place;
            if (!PlaceTile(tileset, cell, frame, place)) continue;
            if (free == 0) {
                free = std::min(FastPathChunkQuads, remaining);
                out = static_cast<TexturedVertex*>(
                    VertexBuilder_Alloc(PrimitiveKind_TriangleList, texture.native, VertexFormat_Textured, int32_t(free * 6)));
                if (out == nullptr) return;
            }
            WriteCell(out, texture, tileset, cell, place, x + float(column) * float(tileset.tileWidth),
                y + float(row) * float(tileset.tileHeight), depth);
            out += 6;
            --free;
        }
    }
    // Empty cells met after the last reservation leave its tail unwritten, and those vertices must
    // not stay in the batch to be drawn.
    if (free > 0) VertexBuilder_Unreserve(int32_t(free * 6));
}

}  // namespace

LayerDrawWalk::LayerDrawWalk() { ++DrawWalk.depth; }

LayerDrawWalk::~LayerDrawWalk()
{
    if (--DrawWalk.depth > 0) return;
    // Recycling a layer may recycle elements, which are no longer deferred now.
    std::vector<LayerElement*> elements;
    std::vector<RoomLayer*> layers;
    // The shared lists are emptied before recycling, so that a record taken from its pool again is
    // not reported as removed, and the vectors being looped over cannot change.
    elements.swap(DrawWalk.elements);
    layers.swap(DrawWalk.layers);
    for (LayerElement* element : elements) LayerElement_Recycle(element);
    for (RoomLayer* layer : layers) LayerRecycle(layer);
}

bool LayerDrawWalk_Removed(const RoomLayer* layer)
{
    return std::find(DrawWalk.layers.begin(), DrawWalk.layers.end(), layer) != DrawWalk.layers.end();
}

bool LayerDrawWalk_Removed(const LayerElement* element)
{
    return std::find(DrawWalk.elements.begin(), DrawWalk.elements.end(), element) != DrawWalk.elements.end();
}

// True means the record has been taken and is recycled when the outermost walk ends; false, with
// no walk open, leaves the recycling to the caller.
bool LayerDrawWalk_Defer(RoomLayer* layer)
{
    if (DrawWalk.depth == 0) return false;
    DrawWalk.layers.push_back(layer);
    return true;
}

bool LayerDrawWalk_Defer(LayerElement* element)
{
    if (DrawWalk.depth == 0) return false;
    DrawWalk.elements.push_back(element);
    return true;
}

void DrawBackgroundElement(const ViewCullRect& rect, const RoomLayer& layer, const LayerBackgroundElement& element,
    int32_t roomWidth, int32_t roomHeight)
{
    const LayerBackground* background = element.background;
    if (background == nullptr || !background->visible) return;
    CSprite* sprite = Sprite_GetByIndex(background->sprite);
    if (sprite == nullptr) {
        FillTarget(background->blend, background->alpha);
        return;
    }
    float xscale = background->xscale, yscale = background->yscale;
    if (background->stretch) {
        xscale = float(roomWidth) / float(sprite->width);
        yscale = float(roomHeight) / float(sprite->height);
    }
    if (sprite->NineSliceEnabled()) ScriptError("%s", NineSliceBackground);
    const int32_t originX = sprite->originX, originY = sprite->originY;
    // DrawTiled has no origin parameter, so the origin is zeroed on the sprite record itself and
    // put back after the call, or later draws of that sprite would be misplaced.
    sprite->originX = sprite->originY = 0;
    // The remainder keeps the index within int32, which a direct cast of a large float could
    // leave: 3000000000 becomes 852516353. Infinities and NaN give 0.
    const double index = std::trunc(double(background->imageIndex));
    sprite->DrawTiled(std::isfinite(index) ? int32_t(std::fmod(index, 2147483647.0)) : 0, layer.x, layer.y, xscale,
        yscale, background->tileHorizontally, background->tileVertically, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, background->blend, background->alpha);
    sprite->originX = originX;
    sprite->originY = originY;
}

void DrawSpriteElement(const RoomLayer& layer, const LayerSpriteElement& element)
{
    CSprite* sprite = Sprite_GetByIndex(element.sprite);
    if (sprite == nullptr) return;
    sprite->Draw(element.imageIndex, element.x + layer.x, element.y + layer.y, element.xscale, element.yscale,
        element.angle, element.blend & 0xFFFFFFu, element.alpha);
}

void DrawTileElement(const ViewCullRect& rect, const RoomLayer& layer, const LayerTileElement& element)
{
    if (!element.visible) return;
    // The background field is looked up as a sprite index here, whereas DrawLegacyTile passes its
    // tile's field of that name to Background_GetByIndex.
    CSprite* sprite = Sprite_GetByIndex(element.background);
    if (sprite == nullptr) return;
    if (!Overlaps(rect, element.x, element.y, float(element.width) * element.xscale,
            float(element.height) * element.yscale))
        return;
    sprite->DrawPart(0, float(element.sourceX), float(element.sourceY), float(element.width), float(element.height),
        element.x + layer.x, element.y + layer.y, element.xscale, element.yscale, element.blend & 0xFFFFFFu,
        element.alpha);
}

void DrawLegacyTile(const ViewCullRect& rect, const RoomTile& tile, float offsetX, float offsetY)
{
    if (!tile.visible) return;
    const CBackground* background = Background_GetByIndex(tile.background);
    if (background == nullptr) return;
    if (!Overlaps(rect, tile.x, tile.y, float(tile.width) * tile.xscale, float(tile.height) * tile.yscale)) return;
    background->DrawPart(float(tile.sourceX), float(tile.sourceY), float(tile.width), float(tile.height),
        tile.x + offsetX, tile.y + offsetY, tile.xscale, tile.yscale, tile.blend, tile.alpha);
}

void DrawOldTileBlocks(const ViewCullRect& rect, const RoomLayer& layer, const LayerOldTileBlockElement& element)
{
    for (const TileBlock* block = element.firstBlock; block != nullptr; block = block->next) {
        // A block has 32 slots, so a count outside 0 to 32 must not carry the loop past them.
        const int32_t count = std::clamp(block->count, 0, 32);
        for (int32_t i = 0; i < count; ++i) DrawLegacyTile(rect, block->tiles[i], layer.x, layer.y);
    }
}

void DrawTilemapElement(const ViewCullRect& rect, const RoomLayer* layer, const LayerTilemapElement& element, float x,
    float y, float depth)
{
    const CBackground* tileset = Background_GetByIndex(element.tileset);
    if (!UsableTileset(tileset) || element.cells == nullptr) return;
    // With a layer, the passed x, y and depth are replaced by the element's place on it and the
    // current draw depth; without one, they count and the element's own position is ignored.
    if (layer != nullptr) {
        x = element.x + layer->x;
        y = element.y + layer->y;
        depth = GR_DrawDepth;
    }
    // DrawCell hands on no depth, so the slower path depends on GR_DrawDepth, while the fast path
    // writes the depth into its vertices.
    const DrawDepthScope depthScope(depth);
    const int32_t frame = WrapFrame(element.animationFrame, tileset->frameCount);
    const uint32_t mask = element.mask & TilemapGlobalMask;
    int32_t firstColumn, endColumn, firstRow, endRow;
    VisibleRange(rect.left, rect.right, x, tileset->tileWidth, element.width, firstColumn, endColumn);
    VisibleRange(rect.top, rect.bottom, y, tileset->tileHeight, element.height, firstRow, endRow);
    TilesetTexture texture;
    if (FastPathTexture(*tileset, texture)) {
        DrawTilemapFast(*tileset, texture, element, mask, frame, x, y, depth, firstColumn, endColumn, firstRow, endRow);
        return;
    }
    for (int32_t row = firstRow; row < endRow; ++row) {
        for (int32_t column = firstColumn; column < endColumn; ++column) {
            const uint32_t cell = element.cells[int64_t(row) * element.width + column] & mask;
            TilePlace place;
            if (!PlaceTile(*tileset, cell, frame, place)) continue;
            DrawCell(*tileset, cell, place, x + float(column) * float(tileset->tileWidth),
                y + float(row) * float(tileset->tileHeight), WhiteCorners, 1.0f);
        }
    }
}

void DrawTile(int32_t tileset, uint32_t cell, int32_t frame, float x, float y, float depth)
{
    const CBackground* background = Background_GetByIndex(tileset);
    if (!UsableTileset(background)) return;
    cell &= TilemapGlobalMask;
    TilePlace place;
    if (!PlaceTile(*background, cell, WrapFrame(frame, background->frameCount), place)) return;
    const DrawDepthScope depthScope(depth);
    uint32_t colours[4];
    // The current draw colour tints the tile, where a tilemap is drawn in plain white. The corners
    // get alpha 1 because the draw alpha goes to DrawCell as a separate argument.
    GR_Draw_QuadColours(GR_DrawColour, 1.0f, colours);
    DrawCell(*background, cell, place, x, y, colours, GR_Draw_GetAlpha());
}
