// Nine-slice drawing: the frame cut by the insets into nine cells, the corners at their own size;
// all-stretch settings write the nine cells straight into the batch, other tile modes build the
// tiled triangles once into the settings' cache and draw them from there.
#include "sprites/table/nine_slice.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNineSliceDegreesToRadians = 3.1415927f / 180.0f;
constexpr int32_t StretchVertices = 54;
// A reservation holds at most 16384 vertices; whole triangles of the cache fit in this many.
constexpr int32_t ChunkVertices = 5461 * 3;
// One build of the tiled geometry stops at this many quads, as the textured primitives do.
constexpr int64_t MaxCachedQuads = kMaxTiles;

// The frame's trimmed image on its texture: offset (ox, oy) and size (tw, th) within the frame,
// found at (px, py) on the texture.
struct FrameImage {
    D3DTexture* native;
    float ox, oy, px, py, tw, th;
    float texelWidth, texelHeight;

    float U(float x) const { return (x - ox + px) * texelWidth; }
    float V(float y) const { return (y - oy + py) * texelHeight; }
};

bool FindFrameImage(const CSprite& sprite, int32_t frame, FrameImage& image)
{
    const SpriteFrameTexture texture = sprite.GetFrameTexture(frame);
    const TexturePageEntry* page = texture.entry;
    const int32_t id = sprite.entries != nullptr ? (page != nullptr ? page->textureId : -1) : texture.textureId;
    const TextureEntry* entry = id >= 0 ? GR_Texture_Get(id, false, false, false, true) : nullptr;
    if (entry == nullptr || entry->native == nullptr) return false;
    image = {entry->native, 0, 0, 0, 0, float(sprite.width), float(sprite.height), entry->texelWidth,
        entry->texelHeight};
    if (sprite.entries != nullptr) {
        image.ox = page->targetX, image.oy = page->targetY, image.px = page->sourceX, image.py = page->sourceY;
        image.tw = page->targetWidth, image.th = page->targetHeight;
    }
    return true;
}

// One axis of the cut: source edges s0..s3 in the frame, target edges t0..t3 in the draw, the
// sign of the draw size and the origin scaled to it.
struct Axis {
    float s[4], t[4];
    float factor;  // of the centre
    float sign;
    float origin;

    void TargetsFromSources()
    {
        t[0] = s[0], t[1] = s[1], t[2] = t[1] + (s[2] - s[1]) * factor, t[3] = t[2] + (s[3] - s[2]);
    }
};

// The insets keep their size and only the centre scales; insets that cover the frame leave no
// centre to scale.
Axis CutAxis(float drawSize, int32_t low, int32_t high, int32_t size, int32_t origin)
{
    const float a = std::fabs(drawSize);
    const float centre = float(size - low - high);
    float shownLow = float(low), shownHigh = float(high), factor = 0;
    if (a < float(low)) shownLow = a, shownHigh = 0;
    else if (a < float(low + high)) shownHigh = a - float(low);
    else if (centre > 0) factor = (a - float(low + high)) / centre;
    Axis axis;
    axis.factor = factor;
    axis.sign = drawSize < 0 ? -1.0f : 1.0f;
    axis.origin = size > 0 ? a / float(size) * float(origin) * axis.sign : 0.0f;
    axis.s[0] = 0, axis.s[1] = shownLow, axis.s[2] = shownLow + centre, axis.s[3] = axis.s[2] + shownHigh;
    axis.TargetsFromSources();
    return axis;
}

struct Corner {
    float x, y, u, v;
};

// A cell's two triangles, wound so that a mirrored draw faces the same way.
void QuadCorners(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, bool sameSigns,
    Corner out[6])
{
    const Corner tl{x0, y0, u0, v0}, tr{x1, y0, u1, v0}, bl{x0, y1, u0, v1}, br{x1, y1, u1, v1};
    const Corner same[6] = {tl, tr, bl, bl, tr, br};
    const Corner differ[6] = {bl, tr, tl, br, tr, bl};
    std::copy_n(sameSigns ? same : differ, 6, out);
}

uint32_t ColourWord(uint32_t colour, float alpha)
{
    const float scaled = alpha * 255.0f;
    const uint32_t byte = scaled >= 255.0f ? 255u : scaled > 0.0f ? uint32_t(scaled) : 0u;
    return (colour & 0xFFFFFFu) | byte << 24;
}

// Local points placed at (x, y) with the origin taken off, turned by the angle when it is not 0.
struct Placement {
    float x, y, originX, originY, c, s;
    bool turned;

    Placement(float px, float py, float ox, float oy, float radians)
        : x(px), y(py), originX(ox), originY(oy), c(std::cos(radians)), s(std::sin(radians)), turned(radians != 0)
    {
    }
    void Place(float u, float v, float& outX, float& outY) const
    {
        u -= originX, v -= originY;
        if (turned) outX = u * c + v * s + x, outY = -u * s + v * c + y;
        else outX = u + x, outY = v + y;
    }
};

bool AllStretch(const int32_t modes[NineSliceTileModes])
{
    return std::all_of(modes, modes + NineSliceTileModes, [](int32_t mode) { return mode == NineSliceTile_Stretch; });
}

void Append(NineSliceCache& cache, const Corner& corner)
{
    if (cache.count == cache.capacity) {
        cache.capacity = cache.capacity == 0 ? 1 : cache.capacity * 2;
        const uint64_t bytes = uint64_t(cache.capacity) * sizeof(NineSlicePoint);
        cache.positions = static_cast<NineSlicePoint*>(MM_Realloc(cache.positions, bytes));
        cache.textureCoordinates = static_cast<NineSlicePoint*>(MM_Realloc(cache.textureCoordinates, bytes));
    }
    cache.positions[cache.count] = {corner.x, corner.y};
    cache.textureCoordinates[cache.count] = {corner.u, corner.v};
    ++cache.count;
}

// A cell's source rectangle in the frame and target rectangle in the draw.
struct Cell {
    float xs0, xs1, ys0, ys1, xt0, xt1, yt0, yt1;
};

// Builds the cache's quads, stopping with one console line at the cap.
class TileWriter {
public:
    TileWriter(NineSliceCache& cache, const FrameImage& image, float signX, float signY)
        : cache_(cache), image_(image), signX_(signX), signY_(signY)
    {
    }

    bool Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
    {
        if (quads_ == MaxCachedQuads) {
            if (!capped_) DebugConsolePrintf("Nine-slice draw needs more than %lld tiles: the rest are left out\n",
                static_cast<long long>(MaxCachedQuads));
            capped_ = true;
            return false;
        }
        ++quads_;
        Corner corners[6];
        QuadCorners(x0 * signX_, y0 * signY_, x1 * signX_, y1 * signY_, u0, v0, u1, v1, signX_ == signY_, corners);
        for (const Corner& corner : corners) Append(cache_, corner);
        return true;
    }

    void Stretched(Cell c)
    {
        const float right = image_.ox + image_.tw, bottom = image_.oy + image_.th;
        if (c.xs0 < image_.ox) c.xt0 += (image_.ox - c.xs0) / (c.xs1 - c.xs0) * (c.xt1 - c.xt0), c.xs0 = image_.ox;
        if (c.xs1 > right) c.xt1 = c.xt0 + (right - c.xs0) / (c.xs1 - c.xs0) * (c.xt1 - c.xt0), c.xs1 = right;
        if (c.ys0 < image_.oy) c.yt0 += (image_.oy - c.ys0) / (c.ys1 - c.ys0) * (c.yt1 - c.yt0), c.ys0 = image_.oy;
        if (c.ys1 > bottom) c.yt1 = c.yt0 + (bottom - c.ys0) / (c.ys1 - c.ys0) * (c.yt1 - c.yt0), c.ys1 = bottom;
        if (c.xt0 >= c.xt1 || c.yt0 >= c.yt1) return;
        Quad(c.xt0, c.yt0, c.xt1, c.yt1, image_.U(c.xs0), image_.V(c.ys0), image_.U(c.xs1), image_.V(c.ys1));
    }

    // Tiles of the cell's natural size from its top-left target corner, cut at its right and
    // bottom edges; mirror mode flips odd columns and rows, single mode puts down one tile.
    void Tiled(const Cell& c, int32_t mode)
    {
        const Span across = TileSpan(c.xs0, c.xs1, c.xt0, c.xt1, image_.ox, image_.tw, mode, true);
        const Span down = TileSpan(c.ys0, c.ys1, c.yt0, c.yt1, image_.oy, image_.th, mode, false);
        if (across.count <= 0 || down.count <= 0 || across.low >= across.high || down.low >= down.high) return;
        for (int64_t j = 0; j < down.count; ++j) {
            Placed row;
            if (!down.Place(j, c.yt0, c.yt1, mode, row)) continue;
            for (int64_t k = 0; k < across.count; ++k) {
                Placed column;
                if (!across.Place(k, c.xt0, c.xt1, mode, column)) continue;
                if (!Quad(column.p0, row.p0, column.p1, row.p1, column.t0, row.t0, column.t1, row.t1)) return;
            }
        }
    }

private:
    struct Placed {
        float p0, p1, t0, t1;
    };

    // One axis of a tiled cell: the tile size, how many tiles, the visible local span of a tile
    // and its texture span.
    struct Span {
        float size;
        int64_t count;
        float low, high, texLow, texHigh;

        // Tile `i` of the axis, false when it starts past the cell's far edge.
        bool Place(int64_t i, float start, float end, int32_t mode, Placed& out) const
        {
            const bool mirrored = mode == NineSliceTile_Mirror && i % 2 == 1;
            const float base = start + float(i) * size;
            out = mirrored ? Placed{base + size - high, base + size - low, texHigh, texLow}
                           : Placed{base + low, base + high, texLow, texHigh};
            if (out.p0 >= end) return false;
            if (out.p1 > end) {
                out.t1 = out.t0 + (end - out.p0) / (out.p1 - out.p0) * (out.t1 - out.t0);
                out.p1 = end;
            }
            return true;
        }
    };

    Span TileSpan(float s0, float s1, float t0, float t1, float imageStart, float imageSize, int32_t mode,
        bool horizontal) const
    {
        Span span;
        span.size = s1 - s0;
        const double tiles = mode == NineSliceTile_Single ? 1.0 : std::ceil(double(t1 - t0) / double(span.size));
        span.count = tiles > 0 ? int64_t(std::min(tiles, double(MaxCachedQuads) + 1)) : 0;
        span.low = std::max(0.0f, imageStart - s0);
        span.high = std::min(span.size, imageStart + imageSize - s0);
        const float from = std::max(s0, imageStart), to = std::min(s1, imageStart + imageSize);
        span.texLow = horizontal ? image_.U(from) : image_.V(from);
        span.texHigh = horizontal ? image_.U(to) : image_.V(to);
        return span;
    }

    NineSliceCache& cache_;
    const FrameImage& image_;
    float signX_, signY_;
    int64_t quads_ = 0;
    bool capped_ = false;
};

}  // namespace

bool CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
    int32_t frame, const CSprite* sprite, bool ignoreOrigin)
{
    if (sprite->kind != SpriteKind_Bitmap || sprite->frameCount < 1) return true;
    frame = Sprite_WrapFrame(frame, sprite->frameCount);
    if (!AllStretch(tileModes)) {
        if (cache.dirty || cache.targetWidth != width || cache.targetHeight != height || cache.frame != frame ||
            cache.spriteIndex != sprite->index) {
            BuildTiledCache(width, height, frame, sprite);
        }
        return DrawCached(x, y, angle, colour, alpha, sprite, ignoreOrigin);
    }
    FrameImage image;
    if (!FindFrameImage(*sprite, frame, image)) return false;
    Axis h = CutAxis(width, left, right, sprite->width, sprite->originX);
    Axis v = CutAxis(height, top, bottom, sprite->height, sprite->originY);
    // The cells keep to the trimmed image; what lies outside it is transparent anyway.
    for (Axis* axis : {&h, &v}) {
        const float start = axis == &h ? image.ox : image.oy, end = start + (axis == &h ? image.tw : image.th);
        for (float& edge : axis->s) edge = std::clamp(edge, start, end);
        axis->TargetsFromSources();
        for (float& edge : axis->t) edge *= axis->sign;
    }
    auto* out = static_cast<TexturedVertex*>(
        VertexBuilder_Alloc(PrimitiveKind_TriangleList, image.native, VertexFormat_Textured, StretchVertices));
    if (out == nullptr) return false;
    const Placement place(x, y, ignoreOrigin ? 0 : h.origin, ignoreOrigin ? 0 : v.origin, angle * kNineSliceDegreesToRadians);
    const uint32_t word = ColourWord(colour, alpha);
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            Corner corners[6];
            QuadCorners(h.t[column], v.t[row], h.t[column + 1], v.t[row + 1], image.U(h.s[column]),
                image.V(v.s[row]), image.U(h.s[column + 1]), image.V(v.s[row + 1]), h.sign == v.sign, corners);
            for (const Corner& corner : corners) {
                out->u = corner.u, out->v = corner.v, out->colour = word, out->z = GR_DrawDepth;
                place.Place(corner.x, corner.y, out->x, out->y);
                ++out;
            }
        }
    }
    return true;
}

void CNineSliceData::BuildTiledCache(float width, float height, int32_t frame, const CSprite* sprite)
{
    cache.targetWidth = width, cache.targetHeight = height;
    cache.spriteIndex = sprite->index, cache.frame = frame;
    cache.dirty = false;
    cache.count = 0;
    FrameImage image;
    if (!FindFrameImage(*sprite, frame, image)) return;
    const Axis h = CutAxis(width, left, right, sprite->width, sprite->originX);
    const Axis v = CutAxis(height, top, bottom, sprite->height, sprite->originY);
    cache.originX = h.origin, cache.originY = v.origin;
    const int32_t modes[3][3] = {{NineSliceTile_Stretch, tileModes[1], NineSliceTile_Stretch},
        {tileModes[0], tileModes[4], tileModes[2]}, {NineSliceTile_Stretch, tileModes[3], NineSliceTile_Stretch}};
    TileWriter writer(cache, image, h.sign, v.sign);
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            const Cell cell{h.s[column], h.s[column + 1], v.s[row], v.s[row + 1], h.t[column], h.t[column + 1],
                v.t[row], v.t[row + 1]};
            const int32_t mode = modes[row][column];
            if (mode == NineSliceTile_Hidden || cell.xs0 >= cell.xs1 || cell.ys0 >= cell.ys1 ||
                cell.xs1 < image.ox || cell.ys1 < image.oy) {
                continue;
            }
            // A mode written through an index is stored unchecked; one outside the modes stretches.
            if (mode >= NineSliceTile_Repeat && mode <= NineSliceTile_Single) writer.Tiled(cell, mode);
            else writer.Stretched(cell);
        }
    }
}

bool CNineSliceData::DrawCached(float x, float y, float angle, uint32_t colour, float alpha, const CSprite* sprite,
    bool ignoreOrigin) const
{
    FrameImage image;
    if (!FindFrameImage(*sprite, cache.frame, image)) return false;
    const Placement place(x, y, ignoreOrigin ? 0 : cache.originX, ignoreOrigin ? 0 : cache.originY,
        angle * kNineSliceDegreesToRadians);
    const uint32_t word = ColourWord(colour, alpha);
    for (int32_t done = 0; done < cache.count;) {
        const int32_t chunk = std::min(cache.count - done, ChunkVertices);
        auto* out = static_cast<TexturedVertex*>(
            VertexBuilder_Alloc(PrimitiveKind_TriangleList, image.native, VertexFormat_Textured, chunk));
        if (out == nullptr) return false;
        for (int32_t i = done; i < done + chunk; ++i, ++out) {
            out->u = cache.textureCoordinates[i].x, out->v = cache.textureCoordinates[i].y;
            out->colour = word, out->z = GR_DrawDepth;
            place.Place(cache.positions[i].x, cache.positions[i].y, out->x, out->y);
        }
        done += chunk;
    }
    return true;
}
