// The textured-quad primitives: corner placement with rotation, texture coordinates of whole
// textures and of texture-page entries, clipping of parts, tiling, and writing into the batch.
#include "gfx/textures/textured_quads.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/quad_writing.h"
#include "gfx/textures/texture_table.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Passed to GR_Quad_Place by the draws that take four corner colours; most others pass
// GR_QuadRotationThreshold.
constexpr float kGeneralRotationThreshold = 0.0001f;
constexpr int32_t kTileChunkVertices = 16384;

// Writes the corners named by order, one vertex each.
template <int N>
void WriteQuadVertices(TexturedVertex* out, const GR_Quad& quad, const GR_QuadUV& uv, const uint32_t colours[4],
    const int (&order)[N])
{
    // Corners run top-left, top-right, bottom-right, bottom-left, so corner 2 pairs uR with vB.
    // The order arrays index corners in this same numbering.
    const float u[4] = {uv.uL, uv.uR, uv.uR, uv.uL}, v[4] = {uv.vT, uv.vT, uv.vB, uv.vB};
    // Read once: the vertex stores could otherwise change it, as far as the compiler knows.
    const float z = GR_DrawDepth;
    for (int i = 0; i < N; ++i) {
        int c = order[i];
        out[i] = {u[c], v[c], colours[c], quad.x[c], quad.y[c], z};
    }
}

// A quad reserved and written; false when the batch had no room for it.
[[gnu::always_inline]] inline bool Emit(D3DTexture* native, const GR_Quad& quad, const GR_QuadUV& uv,
    const uint32_t colours[4])
{
    TexturedVertex* out = GR_Quad_Reserve(native);
    if (out == nullptr) return false;
    GR_Quad_Write(out, quad, uv, colours);
    return true;
}

// A quad whose triangles split it along the other diagonal or start elsewhere: a triangle list.
bool EmitInOrder(D3DTexture* native, const GR_Quad& quad, const GR_QuadUV& uv, const uint32_t colours[4],
    const int (&order)[6])
{
    auto* out = static_cast<TexturedVertex*>(
        VertexBuilder_Alloc(PrimitiveKind_TriangleList, native, VertexFormat_Textured, 6));
    if (out == nullptr) return false;
    WriteQuadVertices(out, quad, uv, colours, order);
    return true;
}

void OneColour(uint32_t colour, float alpha, uint32_t out[4])
{
    // The colour's own top byte is masked off first, so alpha alone fills bits 24 to 31. The shift
    // binds tighter than the or.
    uint32_t value = (colour & 0xFFFFFFu) | GR_Draw_AlphaByte(alpha) << 24;
    std::fill_n(out, 4, value);
}

// The nearest integer of alpha x 255 within 0..255.
uint32_t RoundedAlphaByte(float alpha)
{
    // An alpha of 0.5 gives 127.5, which lround takes away from zero to 128.
    float scaled = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
    // NaN fails both comparisons of the clamp and comes through it, and lround has no defined
    // result for it, so it counts as 0.
    return uint32_t(std::lround(std::isnan(scaled) ? 0.0f : scaled));
}

// A whole texture: resident and not borrowed, or nothing.
TextureEntry* WholeTexture(int32_t id)
{
    // Must come before the lookup below, whose result is used without a null test.
    if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return nullptr;
    TextureEntry* entry = GR_Texture_GetEntry(id);
    // A borrowed native belongs to another entry, so whole-texture draws report false rather than
    // draw with it.
    return entry->native != nullptr && !entry->borrowed ? entry : nullptr;
}

GR_QuadUV WholeUV(const TextureEntry* entry)
{
    return {0.0f, 0.0f, float(entry->width) * entry->texelWidth, float(entry->height) * entry->texelHeight};
}

// The source rectangle in texture coordinates: sourceX 128 and sourceWidth 64 on a 1024-pixel
// texture give 0.125 to 0.1875.
GR_QuadUV PageUV(const TexturePageEntry* page, const TextureEntry* entry)
{
    return {float(page->sourceX) * entry->texelWidth, float(page->sourceY) * entry->texelHeight,
        float(page->sourceX + page->sourceWidth) * entry->texelWidth,
        float(page->sourceY + page->sourceHeight) * entry->texelHeight};
}

// Writes into the page entry itself, so the change outlasts the draw. Only a zero size is raised;
// other values stay as they are.
void AtLeastOnePixel(TexturePageEntry* page)
{
    if (page->targetWidth == 0) page->targetWidth = 1;
    if (page->targetHeight == 0) page->targetHeight = 1;
}

// A part of a page entry clipped to its trimmed image: the pivot moved along the rotated axes
// for a part that starts in the trimmed margin, and the texture rectangle of what is left.
struct ClippedPart {
    // The moved pivot, and the size left after clipping in unscaled image pixels; callers still
    // multiply the size by the scale.
    float x, y, width, height;
    GR_QuadUV uv;
};

// Takes left and top in the coordinates of the full, untrimmed frame; L and T measure the same
// start from the trimmed image. False means nothing is left to draw, and part is then untouched.
// With targetX 10, targetWidth 50, left 4 and width 20, the first 6 pixels lie in the margin: L
// becomes 0, width 14, and at angle 0 with xScale 2 the pivot moves right by 12.
bool ClipPart(const TexturePageEntry* page, const TextureEntry* entry, float left, float top, float width,
    float height, float x, float y, float xScale, float yScale, float angle, ClippedPart& part)
{
    float c = std::cos(angle), s = std::sin(angle);
    float tx = page->targetX, ty = page->targetY, tw = page->targetWidth, th = page->targetHeight;
    float L = left - tx, T = top - ty;
    if (left < tx) {
        float d = tx - left;
        L = 0;
        width -= d;
        x += d * c * xScale;
        y -= d * s * yScale;
    }
    if (top < ty) {
        float d = ty - top;
        T = 0;
        height -= d;
        x += d * s * xScale;
        y += d * c * yScale;
    }
    // Cuts what runs past the trimmed image: with targetX 10 and targetWidth 50, a part at left 40
    // of width 30 has L = 30 and keeps 50 - 30 = 20.
    if (L + width > tw) width = tw - L;
    if (T + height > th) height = th - T;
    // Also turns away an empty trimmed image, which has to happen before the divisions by tw and
    // th.
    if (width <= 0 || height <= 0 || tw <= 0 || th <= 0) return false;
    // The image may be stored at another size than it is shown at. Stored 25 wide and shown 50
    // wide, rx is 0.5, so L = 30 lands 15 pixels into the source.
    float rx = float(page->sourceWidth) / tw, ry = float(page->sourceHeight) / th;
    part = {x, y, width, height,
        {(page->sourceX + L * rx) * entry->texelWidth, (page->sourceY + T * ry) * entry->texelHeight,
            (page->sourceX + L * rx + width * rx) * entry->texelWidth,
            (page->sourceY + T * ry + height * ry) * entry->texelHeight}};
    return true;
}

// The first tile position of a tiled axis: at or before the area's start, on the tile grid of x.
float FirstTile(float x, float size, float areaStart)
{
    // size must be above zero or the loop below would not end; the caller has already refused
    // other sizes. For x 70, size 32 and areaStart 100 the remainder 6 becomes -26, then steps
    // through 6 and 38 to 70, the tile that spans 70 to 102.
    float g = std::fmod(std::nearbyint(x), size);
    // Position and size are whole numbers here, so this catches every positive remainder and moves
    // it one tile back.
    if (g >= 1) g -= size;
    while (areaStart > g + size) g += size;
    return g;
}

// Hands out six-vertex slots of triangle-list chunks of at most kTileChunkVertices vertices.
class QuadChunks {
public:
    // remaining_ counts vertices, six to a quad. Chunks are reserved whole before they are filled,
    // so the caller should take and write exactly as many slots as it announced.
    QuadChunks(D3DTexture* native, int64_t quads) : native_(native), remaining_(quads * 6) {}

    TexturedVertex* Next()
    {
        if (left_ == 0) {
            int64_t chunk = std::min<int64_t>(remaining_, kTileChunkVertices);
            // Keeps a slot from straddling two chunks: 16384 leaves 4 over, so a full chunk is
            // 16380 vertices, or 2730 quads.
            if (chunk > 6) chunk -= chunk % 6;
            current_ = static_cast<TexturedVertex*>(
                VertexBuilder_Alloc(PrimitiveKind_TriangleList, native_, VertexFormat_Textured, int32_t(chunk)));
            // left_ is still 0 here, so no slot is handed out from memory that was not given.
            if (current_ == nullptr) return nullptr;
            left_ = chunk;
            remaining_ -= chunk;
        }
        left_ -= 6;
        TexturedVertex* slot = current_;
        current_ += 6;
        return slot;
    }

private:
    D3DTexture* native_;
    int64_t remaining_;
    int64_t left_ = 0;
    TexturedVertex* current_ = nullptr;
};

}  // namespace

void GR_Texture_EmitQuad(D3DTexture* native, const float corners[8], float uL, float vT, float uR, float vB,
    const uint32_t colours[4])
{
    GR_Quad quad;
    // Corner i sits at corners[2i] and corners[2i + 1], so the bottom-right corner, number 2, is
    // read from elements 4 and 5. The positions are used as given, without rotation or scale.
    for (int i = 0; i < 4; ++i) {
        quad.x[i] = corners[2 * i];
        quad.y[i] = corners[2 * i + 1];
    }
    Emit(native, quad, {uL, vT, uR, vB}, colours);
}

// An entry without a size draws as an 8 x 8 texture.
bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
    float angle, uint32_t colour, float alpha)
{
    TextureEntry* entry = WholeTexture(id);
    if (entry == nullptr) return false;
    if (entry->width == 0 || entry->height == 0) {
        // Stored in the table entry, so later draws find this size too. 8 x 0.125 makes the
        // texture coordinates run from 0 to 1.
        entry->width = entry->height = entry->textureWidth = entry->textureHeight = 8;
        entry->texelWidth = entry->texelHeight = 0.125f;
    }
    // The corners are offsets from the pivot (x, y), so the origin is scaled with the image:
    // xOrigin 16 at xScale 2 starts it 32 to the left. A negative scale swaps the sides while the
    // texture coordinates stay put, which mirrors the image.
    float left = -xOrigin * xScale, top = -yOrigin * yScale;
    GR_Quad quad = GR_Quad_Place(x, y, left, top, left + entry->width * xScale, top + entry->height * yScale, angle,
        GR_QuadRotationThreshold);
    uint32_t colours[4];
    OneColour(colour, alpha, colours);
    return Emit(entry->native, quad, WholeUV(entry), colours);
}

PageQuad PageQuad_Make(TexturePageEntry* page, const TextureEntry* texture)
{
    // Has to precede the copy, since a zero size raised afterwards would leave the kept fields
    // different from the entry's.
    AtLeastOnePixel(page);
    PageQuad quad;
    // The copy below relies on the entry's first eight fields lying in the order of PageQuad's
    // array, 16 bytes in all, with boundingWidth right after them.
    static_assert(sizeof quad.fields == offsetof(TexturePageEntry, boundingWidth));
    std::memcpy(quad.fields, page, sizeof quad.fields);
    quad.texelWidth = texture->texelWidth;
    quad.texelHeight = texture->texelHeight;
    quad.targetX = page->targetX, quad.targetY = page->targetY;
    quad.targetWidth = page->targetWidth, quad.targetHeight = page->targetHeight;
    const GR_QuadUV uv = PageUV(page, texture);
    quad.uL = uv.uL, quad.vT = uv.vT, quad.uR = uv.uR, quad.vB = uv.vB;
    return quad;
}

// Builds a PageQuad for this one draw and shares the placing with callers that keep theirs between
// draws.
bool GR_TPE_Draw(TexturePageEntry* page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
    float angle, uint32_t colour, float alpha)
{
    TextureEntry* entry = GR_TPE_Texture(page);
    if (entry == nullptr) return false;
    return PageQuad_Draw(PageQuad_Make(page, entry), entry->native, xOrigin, yOrigin, x, y, xScale, yScale, angle, colour,
        alpha);
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y)
{
    TextureEntry* entry = WholeTexture(id);
    if (entry == nullptr) return false;
    uint32_t colours[4];
    GR_Draw_QuadColours(0xFFFFFF, GR_Draw_GetAlpha(), colours);
    return Emit(entry->native, GR_Quad_Place(x, y, 0, 0, entry->width, entry->height, 0, 1), WholeUV(entry), colours);
}

bool GR_TPE_DrawSimple(TexturePageEntry* page, float x, float y)
{
    TextureEntry* entry = GR_TPE_Texture(page);
    if (entry == nullptr) return false;
    AtLeastOnePixel(page);
    // The trim offset puts the image where it lies in its full frame: with targetX 5, a draw at x
    // 100 starts at 105.
    float left = page->targetX, top = page->targetY;
    uint32_t colours[4];
    GR_Draw_QuadColours(0xFFFFFF, GR_Draw_GetAlpha(), colours);
    GR_Quad quad = GR_Quad_Place(x, y, left, top, left + page->targetWidth, top + page->targetHeight, 0, 1);
    return Emit(entry->native, quad, PageUV(page, entry), colours);
}

namespace {

// Places the part's top-left corner on (x, y). The part is not clipped, unlike that of a page
// entry: left 100 and width 56 on a 128-pixel texture give a right edge of 156 / 128 = 1.21875.
bool DrawTexturePart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
    float yScale, float angle, const uint32_t colours[4], float threshold)
{
    TextureEntry* entry = WholeTexture(id);
    if (entry == nullptr) return false;
    GR_QuadUV uv = {left * entry->texelWidth, top * entry->texelHeight, (left + width) * entry->texelWidth,
        (top + height) * entry->texelHeight};
    GR_Quad quad = GR_Quad_Place(x, y, 0, 0, width * xScale, height * yScale, angle, threshold);
    return Emit(entry->native, quad, uv, colours);
}

}  // namespace

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    uint32_t colours[4];
    OneColour(colour, alpha, colours);
    return DrawTexturePart(id, left, top, width, height, x, y, xScale, yScale, angle, colours, GR_QuadRotationThreshold);
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, const uint32_t colours[4], float alpha)
{
    uint32_t withAlpha[4];
    // The single alpha replaces the top byte of all four colours, in a copy because the caller's
    // array is const.
    for (int i = 0; i < 4; ++i) withAlpha[i] = (colours[i] & 0xFFFFFFu) | GR_Draw_AlphaByte(alpha) << 24;
    return DrawTexturePart(id, left, top, width, height, x, y, xScale, yScale, angle, withAlpha,
        kGeneralRotationThreshold);
}

bool GR_TPE_DrawPart(TexturePageEntry* page, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    TextureEntry* entry = GR_TPE_Texture(page);
    if (entry == nullptr) return false;
    ClippedPart part;
    // A part that lies wholly in the trimmed margin has nothing to show but is no failure; false
    // is kept for a missing texture.
    if (!ClipPart(page, entry, left, top, width, height, x, y, xScale, yScale, angle, part)) return true;
    GR_Quad quad = GR_Quad_Place(part.x, part.y, 0, 0, part.width * xScale, part.height * yScale, angle, GR_QuadRotationThreshold);
    uint32_t colours[4];
    GR_Draw_QuadColours(colour, alpha, colours);
    // Splits the quad from top-right to bottom-left, into top-left, top-right, bottom-left and
    // top-right, bottom-right, bottom-left. The diagonal decides how differing corner colours
    // blend across the quad.
    static constexpr int kPartOrder[6] = {0, 1, 3, 1, 2, 3};
    return EmitInOrder(entry->native, quad, part.uv, colours, kPartOrder);
}

bool GR_TPE_DrawGeneral(TexturePageEntry* page, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, const uint32_t colours[4], float alpha)
{
    TextureEntry* entry = GR_TPE_Texture(page);
    if (entry == nullptr) return false;
    ClippedPart part;
    if (!ClipPart(page, entry, left, top, width, height, x, y, xScale, yScale, angle, part)) return true;
    GR_Quad quad =
        GR_Quad_Place(part.x, part.y, 0, 0, part.width * xScale, part.height * yScale, angle, kGeneralRotationThreshold);
    uint32_t withAlpha[4];
    for (int i = 0; i < 4; ++i) withAlpha[i] = (colours[i] & 0xFFFFFFu) | RoundedAlphaByte(alpha) << 24;
    // Works on the local copy and so has to follow the loop that fills it.
    if (GR_CornerIdsOn) GR_Draw_AddCornerIds(withAlpha);
    return Emit(entry->native, quad, part.uv, withAlpha);
}

// The four corners receive the trimmed image itself: neither the trim offset nor the target size
// is applied, so a caller that wants the margin must allow for it in the corners.
bool GR_TPE_DrawPos(TexturePageEntry* page, const float corners[8], uint32_t colour, float alpha)
{
    TextureEntry* entry = GR_TPE_Texture(page);
    if (entry == nullptr) return false;
    uint32_t colours[4];
    GR_Draw_QuadColours(colour, alpha, colours);
    GR_QuadUV uv = PageUV(page, entry);
    GR_Texture_EmitQuad(entry->native, corners, uv.uL, uv.vT, uv.uR, uv.vB, colours);
    return true;
}

// Tiles of the whole texture over the area; at most kMaxTiles are drawn.
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
    bool tileX, bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
    float alpha)
{
    TextureEntry* entry = WholeTexture(id);
    if (entry == nullptr) return false;
    // Tiles step by whole pixels but keep their full size: 33 pixels at scale 0.5 advance by 16
    // and are drawn 16.5 wide, so neighbours overlap by half a pixel.
    float tileWidth = std::trunc(entry->width * xScale), tileHeight = std::trunc(entry->height * yScale);
    // Written as a negated test so that NaN is refused along with zero and negative steps; a step
    // of zero would never leave the loops below.
    if (!(tileWidth > 0) || !(tileHeight > 0)) return false;
    float right = areaLeft + areaWidth, bottom = areaTop + areaHeight;
    uint32_t value = (colour & 0xFFFFFFu) | RoundedAlphaByte(alpha) << 24;
    GR_QuadUV uv = WholeUV(entry);
    int64_t tiles = 0;
    // An axis that is not tiled starts at the rounded position and is left by the break after one
    // pass. If that position is already at or past the area's far edge, nothing is drawn.
    for (float g = tileX ? FirstTile(x, tileWidth, areaLeft) : std::nearbyint(x); g < right; g += tileWidth) {
        for (float p = tileY ? FirstTile(y, tileHeight, areaTop) : std::nearbyint(y); p < bottom; p += tileHeight) {
            // Counts over both loops and is tested before the allocation, so the limit holds for
            // the call as a whole.
            if (++tiles > kMaxTiles) return true;
            auto* out = static_cast<TexturedVertex*>(
                VertexBuilder_Alloc(PrimitiveKind_TriangleFan, entry->native, VertexFormat_Textured, 4));
            if (out == nullptr) return true;
            float left = g - xOrigin * xScale, top = p - yOrigin * yScale;
            float r = left + entry->width * xScale, b = top + entry->height * yScale;
            out[0] = {uv.uL, uv.vT, value, left, top, GR_DrawDepth};
            out[1] = {uv.uR, uv.vT, value, r, top, GR_DrawDepth};
            out[2] = {uv.uR, uv.vB, value, r, b, GR_DrawDepth};
            out[3] = {uv.uL, uv.vB, value, left, b, GR_DrawDepth};
            if (!tileY) break;
        }
        if (!tileX) break;
    }
    return true;
}

namespace {

// The position of the first tile and the number of tiles that follow at equal steps.
struct TileAxis {
    float first;
    int64_t count;
};

// Tiles along one axis of the view cull rectangle: from before its start to past its end.
TileAxis Axis(bool tiled, float position, float step, float start, float end)
{
    if (!tiled) return {position, 1};
    // For a view from 0 to 640, step 64 and position 10, total is 831, which holds 12 whole steps.
    // The first tile is at 10 - 64 = -54 and the last ends at 714, past the view. The spare tiles
    // also cover a negative position, whose remainder is negative.
    float total = ((end - start + step - 1.0f) / step + 2.0f) * step;
    return {std::fmod(position - start, step) + start - step, int64_t(total / step)};
}

}  // namespace

// Tiles cover the view cull rectangle whatever area the caller has; at most kMaxTiles quads.
bool GR_TPE_DrawTiled(TexturePageEntry* page, float xOrigin, float yOrigin, float x, float y, float xScale,
    float yScale, bool tileX, bool tileY, uint32_t colour, float alpha)
{
    // A scale near zero would make the step tiny and the tile count enormous.
    if (std::fabs(xScale) < 0.0001f || std::fabs(yScale) < 0.0001f || page == nullptr) return false;
    TextureEntry* entry = GR_TPE_Texture(page);
    if (entry == nullptr) return false;
    if (!tileX && !tileY) {
        GR_TPE_Draw(page, xOrigin, yOrigin, x, y, xScale, yScale, 0, colour, alpha);
        return true;
    }
    // The step is the full frame, trimmed margin included: a 20-pixel image in a 32-pixel frame
    // repeats every 32. The absolute scale keeps the step positive for mirrored tiles.
    float stepX = page->boundingWidth * std::fabs(xScale), stepY = page->boundingHeight * std::fabs(yScale);
    if (!(stepX > 0) || !(stepY > 0)) return false;
    TileAxis columns = Axis(tileX, x, stepX, ViewCull.left, ViewCull.right);
    TileAxis rows = Axis(tileY, y, stepY, ViewCull.top, ViewCull.bottom);
    if (columns.count <= 0 || rows.count <= 0) return true;
    // Rows give way first: 1000 columns by 100 rows is over the limit, so 65 rows remain. At least
    // one row is kept, and the next line then bounds the columns, so the product stays within
    // kMaxTiles.
    if (columns.count * rows.count > kMaxTiles) rows.count = std::max<int64_t>(kMaxTiles / columns.count, 1);
    columns.count = std::min(columns.count, kMaxTiles);
    uint32_t quad[4];
    GR_Draw_QuadColours(colour, alpha, quad);
    // kTileOrder starts at the bottom-left corner, so that corner takes quad[0] and the rest
    // follow clockwise.
    const uint32_t colours[4] = {quad[1], quad[2], quad[3], quad[0]};  // corners TL, TR, BR, BL
    static constexpr int kTileOrder[6] = {3, 0, 1, 1, 2, 3};
    GR_QuadUV uv = PageUV(page, entry);
    QuadChunks chunks(entry->native, columns.count * rows.count);
    for (int64_t r = 0; r < rows.count; ++r) {
        // Each position is multiplied out from the row number rather than summed, so rounding
        // errors do not build up across the tiles.
        float top = rows.first + page->targetY * std::fabs(yScale) + float(r) * stepY;
        for (int64_t k = 0; k < columns.count; ++k) {
            float left = columns.first + page->targetX * std::fabs(xScale) + float(k) * stepX;
            TexturedVertex* out = chunks.Next();
            // Tiles from earlier chunks stay in the batch, and the texture was found, so the
            // result is still true.
            if (out == nullptr) return true;
            GR_Quad q = GR_Quad_Place(0, 0, left, top, left + page->targetWidth * xScale, top + page->targetHeight * yScale, 0, 1);
            WriteQuadVertices(out, q, uv, colours, kTileOrder);
        }
    }
    return true;
}
