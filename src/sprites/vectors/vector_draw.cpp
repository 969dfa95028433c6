// The vector renderer: a frame of the timeline drawn placement by placement, each shape's
// subshapes transformed once into point tables and copied as triangle lists into the batch, with
// colour transforms, gradient and bitmap fills through texture coordinates, anti-aliasing fringes
// (edge strips whose outer vertices fade out) and clip layers counted in the stencil.
// Clip layers need a stencil in the bound target: on a target without a depth-stencil view (a
// surface made after surface_depth_disable) they hide nothing, and neither do they when a script
// has left a zero stencil write mask or a failing depth test. The stencil read and write masks,
// fail operations and depth test are the script's; only the states saved below are touched, and
// they are restored before a draw returns. Main thread only: the point tables are shared.
#include "core/consoles/console.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/game_window.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/shaders.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite.h"
#include "sprites/vectors/vector_data.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TwipsToPixels = 0.05f;
// Vertex and edge indices are 16-bit, so tables of 65536 points have a place for any index a
// triangle or edge can name.
constexpr size_t MaxPoints = 65536;
constexpr int32_t MaxReservation = 16384;
// The stencil holds 8 bits; the stack size is the reference.
constexpr size_t MaxClipLayers = 255;

constexpr int32_t Compare_Equal = 3;
constexpr int32_t Compare_Always = 8;
constexpr int32_t Stencil_Keep = 1;
constexpr int32_t Stencil_Increment = 7;
constexpr int32_t Stencil_Decrement = 8;
constexpr int32_t Address_Wrap = 0;
constexpr int32_t Address_Clamp = 1;

// The renderer's scratch storage: transformed vertices and their fringe vertices.
struct PointTables {
    std::vector<VectorPoint> vertices = std::vector<VectorPoint>(MaxPoints);
    std::vector<VectorPoint> fringes = std::vector<VectorPoint>(MaxPoints);
};

PointTables& Points()
{
    static PointTables tables;
    return tables;
}

// The states that a draw changes. Take fills the members by position, so its reads must stay in
// the order of the declarations; a further state changed by the renderer has to be added to the
// members, to Take and to Restore.
struct SavedStates {
    int32_t addressU, addressV, stencilRef, stencilEnable, stencilFunc, stencilPass, colourWrite, depthWrite;

    static SavedStates Take()
    {
        const RenderStateManager& s = RenderStates;
        return {s.GetSamplerState(0, SamplerState_AddressU), s.GetSamplerState(0, SamplerState_AddressV),
            s.GetRenderState(RenderState_StencilRef), s.GetRenderState(RenderState_StencilEnable),
            s.GetRenderState(RenderState_StencilFunc), s.GetRenderState(RenderState_StencilPass),
            s.GetRenderState(RenderState_ColourWriteMask), s.GetRenderState(RenderState_DepthWrite)};
    }

    void Restore() const
    {
        RenderStates.SetSamplerState(0, SamplerState_AddressU, addressU);
        RenderStates.SetSamplerState(0, SamplerState_AddressV, addressV);
        RenderStates.SetRenderState(RenderState_StencilRef, stencilRef);
        RenderStates.SetRenderState(RenderState_StencilEnable, stencilEnable);
        RenderStates.SetRenderState(RenderState_StencilFunc, stencilFunc);
        RenderStates.SetRenderState(RenderState_StencilPass, stencilPass);
        RenderStates.SetRenderState(RenderState_ColourWriteMask, colourWrite);
        RenderStates.SetRenderState(RenderState_DepthWrite, depthWrite);
    }
};

Matrix Translation(float x, float y)
{
    Matrix m;
    Matrix_SetIdentity(&m);
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

Matrix Scaling(float x, float y)
{
    Matrix m;
    Matrix_SetIdentity(&m);
    m.m[0] = x;
    m.m[5] = y;
    return m;
}

// Points are row vectors, so the first factor acts on a point first. Scaling by 2 and then a
// translation by 3 takes x = 5 to 13; the other order would give 16.
Matrix Product(std::initializer_list<Matrix> factors)
{
    Matrix result;
    Matrix_SetIdentity(&result);
    for (const Matrix& factor : factors) {
        Matrix next;
        Matrix_Multiply(&next, &result, &factor);
        result = next;
    }
    return result;
}

VectorPoint Apply(const Matrix& m, VectorPoint p)
{
    return {m.m[0] * p.x + m.m[4] * p.y + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[13]};
}

// Leaves out the translation because fringe offsets are directions: adding the placement's
// position to them would push the fringe away from its edge.
VectorPoint ApplyLinear(const Matrix& m, VectorPoint p) { return {m.m[0] * p.x + m.m[4] * p.y, m.m[1] * p.x + m.m[5] * p.y}; }

}  // namespace

// Per draw call and per placement: what every vertex of a placement shares.
struct VectorDrawPass {
    Matrix object;  // the placement's matrix times the draw matrix
    Matrix gradientNormal;
    uint32_t colour;  // the draw colour with its alpha byte
    // Colours the outer fringe vertices: with a zero alpha byte the multiplied alpha is 0, so only
    // an alpha offset can make them visible.
    uint32_t colourNoAlpha;
    float fringeScale;
    // Solid fills and lines drawn textured (a user shader is bound): the texture and its one coordinate.
    D3DTexture* solidTexture;
    float solidU, solidV;
    bool clipOverflowReported;
};

// Works in fixed point with 8 fraction bits, where a multiplier of 256 keeps a value. A solid byte
// 200 with draw byte 128 gives a base of 200 * 128 >> 8 = 100; multiplier 512 and offset 30 then
// make it 230. The shift also means that 255 times 255 gives 254. The 64-bit arithmetic keeps
// large multipliers from overflowing before the clamp.
uint32_t VectorColour_Transform(uint32_t fill, uint32_t draw, const int32_t multipliers[4], const int32_t offsets[4], bool solid)
{
    uint32_t out = 0;
    for (int byte = 0; byte < 4; ++byte) {
        const int64_t c = (fill >> (8 * byte)) & 0xFF, d = (draw >> (8 * byte)) & 0xFF;
        const int64_t base = solid ? (c * d) >> 8 : d;
        const int64_t value = ((base * multipliers[byte]) >> 8) + offsets[byte];
        out |= uint32_t(std::clamp<int64_t>(value, 0, 255)) << (8 * byte);
    }
    return out;
}

namespace {

// How one subshape part is painted: its texture (null: untextured) and where its coordinates come from.
struct Paint {
    D3DTexture* texture = nullptr;
    bool textured = false;
    bool fromShape = false;  // coordinates through `uv` from the shape position, else (u, v)
    Matrix uv{};
    float u = 0, v = 0;
    uint32_t inner = 0, fringe = 0;
};

// Writes reserved vertices one by one; the memory may be a mapped buffer, so it is never read.
class VertexSink {
public:
    explicit VertexSink(const Paint& paint) : paint_(paint) {}

    // The format chosen here decides which vertex type Put writes, so both follow the paint's
    // textured flag. Put has no end check: a caller puts exactly as many vertices as it reserved.
    bool Reserve(int32_t count)
    {
        out_ = VertexBuilder_Alloc(PrimitiveKind_TriangleList, paint_.textured ? paint_.texture : nullptr,
            paint_.textured ? VertexFormat_Textured : VertexFormat_Colour, count);
        return out_ != nullptr;
    }

    void Put(VectorPoint screen, VectorPoint shape, uint32_t colour)
    {
        if (!paint_.textured) {
            auto* vertex = static_cast<ColourVertex*>(out_);
            *vertex = {screen.x, screen.y, GR_DrawDepth, colour};
            out_ = vertex + 1;
            return;
        }
        const VectorPoint uv = paint_.fromShape ? Apply(paint_.uv, shape) : VectorPoint{paint_.u, paint_.v};
        auto* vertex = static_cast<TexturedVertex*>(out_);
        *vertex = {uv.x, uv.y, colour, screen.x, screen.y, GR_DrawDepth};
        out_ = vertex + 1;
    }

private:
    const Paint& paint_;
    void* out_ = nullptr;
};

// The vertices of one part of a subshape, their screen positions and fringe positions.
struct PartPoints {
    const std::vector<VectorPoint>& shape;
    const std::vector<VectorPoint>& offsets;
    const VectorPoint* screen;
    const VectorPoint* fringe;
    float fringeScale;

    // The fringe vertex in shape coordinates, moved by the same scaled offset that TransformPart
    // applies on screen, so that texture coordinates run on evenly across the strip.
    VectorPoint FringeShape(uint16_t i) const
    {
        return {shape[i].x + offsets[i].x * fringeScale, shape[i].y + offsets[i].y * fringeScale};
    }
};

// An edge becomes two triangles, (i, j, outer i) and (outer i, j, outer j). The fade comes from
// interpolating between the inner colour on the edge and the fringe colour on the outer side.
void EmitFringes(const std::vector<VectorEdge>& edges, const PartPoints& points, const Paint& paint)
{
    // Chunks hold whole edges: 16384 / 6 is 2730, so one reservation asks for at most 16380
    // vertices and no strip is split.
    constexpr size_t perChunk = MaxReservation / 6;
    VertexSink sink(paint);
    for (size_t first = 0; first < edges.size(); first += perChunk) {
        const size_t count = std::min(perChunk, edges.size() - first);
        if (!sink.Reserve(int32_t(count * 6))) return;
        for (size_t k = first; k < first + count; ++k) {
            const uint16_t i = edges[k].a, j = edges[k].b;
            sink.Put(points.screen[i], points.shape[i], paint.inner);
            sink.Put(points.screen[j], points.shape[j], paint.inner);
            sink.Put(points.fringe[i], points.FringeShape(i), paint.fringe);
            sink.Put(points.fringe[i], points.FringeShape(i), paint.fringe);
            sink.Put(points.screen[j], points.shape[j], paint.inner);
            sink.Put(points.fringe[j], points.FringeShape(j), paint.fringe);
        }
    }
}

void EmitTriangles(const std::vector<VectorTriangle>& triangles, const PartPoints& points, const Paint& paint)
{
    // At most 5461 triangles, or 16383 vertices, go into one reservation, again without splitting
    // one.
    constexpr size_t perChunk = MaxReservation / 3;
    VertexSink sink(paint);
    for (size_t first = 0; first < triangles.size(); first += perChunk) {
        const size_t count = std::min(perChunk, triangles.size() - first);
        if (!sink.Reserve(int32_t(count * 3))) return;
        for (size_t k = first; k < first + count; ++k) {
            for (uint16_t i : {triangles[k].a, triangles[k].b, triangles[k].c}) sink.Put(points.screen[i], points.shape[i], paint.inner);
        }
    }
}

// Transforms up to MaxPoints vertices and, with fringes, their fringe vertices into the tables.
void TransformPart(const std::vector<VectorPoint>& vertices, const std::vector<VectorPoint>& offsets, const VectorDrawPass& pass,
    bool fringes)
{
    PointTables& tables = Points();
    const size_t count = std::min(vertices.size(), MaxPoints);
    for (size_t i = 0; i < count; ++i) tables.vertices[i] = Apply(pass.object, vertices[i]);
    if (!fringes) return;
    const size_t fringeCount = std::min({offsets.size(), count, MaxPoints});
    for (size_t i = 0; i < fringeCount; ++i) {
        const VectorPoint moved = ApplyLinear(pass.object, {offsets[i].x * pass.fringeScale, offsets[i].y * pass.fringeScale});
        tables.fringes[i] = {tables.vertices[i].x + moved.x, tables.vertices[i].y + moved.y};
    }
}

// Reads the shared point tables, so TransformPart must have run for this same part, with the same
// fringes flag and no other part in between. The fringes enter the batch first, so the body is
// drawn after its own strips.
void DrawSubshapePart(const std::vector<VectorPoint>& vertices, const std::vector<VectorTriangle>& triangles,
    const std::vector<VectorEdge>& edges, const std::vector<VectorPoint>& offsets, const VectorDrawPass& pass,
    const Paint& paint, bool fringes)
{
    PointTables& tables = Points();
    const PartPoints points{vertices, offsets, tables.vertices.data(), tables.fringes.data(), pass.fringeScale};
    if (fringes && !edges.empty()) EmitFringes(edges, points, paint);
    EmitTriangles(triangles, points, paint);
}

Paint SolidPaint(const VectorDrawPass& pass)
{
    Paint paint;
    paint.textured = pass.solidTexture != nullptr;
    paint.texture = pass.solidTexture;
    paint.u = pass.solidU;
    paint.v = pass.solidV;
    return paint;
}

TextureEntry* PageTexture(const CSprite& sprite, int32_t index)
{
    if (index < 0 || index >= sprite.entryCount || sprite.entries[index] == nullptr) return nullptr;
    TextureEntry* entry = GR_Texture_Get(sprite.entries[index]->textureId, false, false, false, true);
    return entry != nullptr && entry->native != nullptr ? entry : nullptr;
}

bool GradientPaint(const CSprite& sprite, const VectorFill& fill, const VectorDrawPass& pass, Paint& paint)
{
    const Matrix base = Product({fill.matrix, pass.gradientNormal});
    if (fill.entryIndex >= 0) {
        TextureEntry* texture = PageTexture(sprite, fill.entryIndex);
        if (texture == nullptr) return false;
        const TexturePageEntry& entry = *sprite.entries[fill.entryIndex];
        paint.texture = texture->native;
        // Maps 0..1 onto the entry's own texels in the page: for an entry 256 texels wide at x 10,
        // 0 lands on 10 and 1 on 10 + 255 = 265.
        paint.uv = Product({base, Scaling(float(entry.sourceWidth - 1) * texture->texelWidth, float(entry.sourceHeight - 1) * texture->texelHeight),
            Translation(float(entry.sourceX) * texture->texelWidth, float(entry.sourceY) * texture->texelHeight)});
    } else {
        paint.texture = fill.rampTexture >= 0 ? GR_Texture_GetNative(fill.rampTexture) : nullptr;
        if (paint.texture == nullptr) return false;
        paint.uv = base;
    }
    RenderStates.SetSamplerState(0, SamplerState_AddressU, Address_Clamp);
    RenderStates.SetSamplerState(0, SamplerState_AddressV, Address_Clamp);
    return true;
}

bool BitmapPaint(const CSprite& sprite, const VectorFill& fill, Paint& paint)
{
    if (fill.bitmapItem < 0) return false;
    const VectorItem& bitmap = (*sprite.vectorItems)[size_t(fill.bitmapItem)];
    if (bitmap.type != VectorItem_Bitmap) return false;
    if (bitmap.entryIndex >= 0) {
        TextureEntry* texture = PageTexture(sprite, bitmap.entryIndex);
        if (texture == nullptr) return false;
        const TexturePageEntry& e = *sprite.entries[bitmap.entryIndex];
        // All four are divisors in the mapping below, so a zero would make the coordinates
        // infinite or not a number.
        if (e.sourceWidth == 0 || e.sourceHeight == 0 || e.boundingWidth == 0 || e.boundingHeight == 0) return false;
        const float sw = e.sourceWidth, sh = e.sourceHeight, bw = e.boundingWidth, bh = e.boundingHeight;
        paint.texture = texture->native;
        // The entry's position is scaled up first because the scaling after it shrinks it again.
        // With sourceX 100, source width 32 and bounding width 64, bitmap x 64 gives (64 + 200) *
        // 0.5 = 132, the right edge of the entry.
        paint.uv = Product({fill.matrix, Translation(float(e.sourceX) * bw / sw, float(e.sourceY) * bh / sh),
            Scaling(sw / bw * texture->texelWidth, sh / bh * texture->texelHeight)});
    } else {
        paint.texture = bitmap.textureId >= 0 ? GR_Texture_GetNative(bitmap.textureId) : nullptr;
        if (paint.texture == nullptr || bitmap.width <= 0 || bitmap.height <= 0) return false;
        paint.uv = Product({fill.matrix, Scaling(1.0f / float(bitmap.width), 1.0f / float(bitmap.height))});
    }
    const int32_t address = fill.bitmapKind == 0 || fill.bitmapKind == 2 ? Address_Wrap : Address_Clamp;
    RenderStates.SetSamplerState(0, SamplerState_AddressU, address);
    RenderStates.SetSamplerState(0, SamplerState_AddressV, address);
    return true;
}

// The paint of a fill, or false when the fill draws nothing.
bool FillPaint(const CSprite& sprite, const VectorFill& fill, const VectorPlacement& placement, const VectorDrawPass& pass,
    Paint& paint)
{
    const bool solid = fill.type == VectorFill_Solid;
    // Gradient and bitmap fills take their pattern from a texture, so for them only the draw
    // colour is transformed and the fill's own colour is ignored.
    paint.inner = VectorColour_Transform(fill.colour, pass.colour, placement.multipliers, placement.offsets, solid);
    paint.fringe = VectorColour_Transform(fill.colour, pass.colourNoAlpha, placement.multipliers, placement.fringeOffsets, solid);
    if (solid) {
        const Paint solidPaint = SolidPaint(pass);
        paint.texture = solidPaint.texture, paint.textured = solidPaint.textured, paint.u = solidPaint.u, paint.v = solidPaint.v;
        return true;
    }
    paint.textured = paint.fromShape = true;
    if (fill.type == VectorFill_Gradient) return GradientPaint(sprite, fill, pass, paint);
    if (fill.type == VectorFill_Bitmap) return BitmapPaint(sprite, fill, paint);
    return false;
}

}  // namespace

// Draws in list order, and within a subshape the fill before the line, so that the line lies on
// top. Both parts use the same point tables, so each is transformed and emitted before the next
// one starts.
void CSprite::DrawVectorShape(const VectorItem& item, const VectorPlacement& placement, VectorDrawPass& pass, bool fringes)
{
    for (const VectorStyleGroup& group : item.groups) {
        for (const VectorSubshape& s : group.subshapes) {
            if (s.fillStyle >= 0 && !s.fillTriangles.empty()) {
                // An oversized fill is reported and left out; the continue ends the whole
                // subshape, so its line part is not drawn either.
                if (s.fillVertices.size() > MaxPoints) {
                    DebugConsolePrintf("SWF subshape has too many verts!!\n");
                    continue;
                }
                const bool withFringes = fringes && !s.fillFringeOffsets.empty();
                if (withFringes && s.fillFringeOffsets.size() > MaxPoints) {
                    DebugConsolePrintf("SWF subshape has too many aa verts!!\n");
                    continue;
                }
                TransformPart(s.fillVertices, s.fillFringeOffsets, pass, withFringes);
                Paint paint;
                if (FillPaint(*this, group.fills[size_t(s.fillStyle)], placement, pass, paint)) {
                    DrawSubshapePart(s.fillVertices, s.fillTriangles, s.fillFringeEdges, s.fillFringeOffsets, pass, paint, withFringes);
                }
            }
            if (s.lineStyle >= 0 && !s.lineTriangles.empty()) {
                const bool withFringes = fringes && !s.lineFringeOffsets.empty();
                TransformPart(s.lineVertices, s.lineFringeOffsets, pass, withFringes);
                Paint paint = SolidPaint(pass);
                const uint32_t colour = group.lineColours[size_t(s.lineStyle)];
                paint.inner = VectorColour_Transform(colour, pass.colour, placement.multipliers, placement.offsets, true);
                paint.fringe = VectorColour_Transform(colour, pass.colourNoAlpha, placement.multipliers, placement.fringeOffsets, true);
                DrawSubshapePart(s.lineVertices, s.lineTriangles, s.lineFringeEdges, s.lineFringeOffsets, pass, paint, withFringes);
            }
        }
    }
}

namespace {

// About one pixel on screen per fringe offset of length 1, times the anti-aliasing level.
float FringeScale(const Matrix& object)
{
    const Matrix toScreen = Product({object, GR_GetMatrix(MatrixSlot_WorldViewProjection)});
    const float width = float(std::max(GR_CurrentViewport.width, 1)), height = float(std::max(GR_CurrentViewport.height, 1));
    VectorPoint corners[3];
    const float shape[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    // Projects the shape's origin and its two unit points; the distances between them tell how far
    // one shape unit reaches on screen after scale, rotation and projection.
    for (int k = 0; k < 3; ++k) {
        const float* m = toScreen.m;
        const float x = shape[k][0], y = shape[k][1], z = GR_DrawDepth;
        const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
        corners[k] = {(x * m[0] + y * m[4] + z * m[8] + m[12]) / w * width, (x * m[1] + y * m[5] + z * m[9] + m[13]) / w * height};
    }
    // Projected coordinates run from -1 to 1, so multiplying by the full viewport size counts
    // double: l / 2 is the pixels per unit and 2 / l the units per pixel. With l = 0.1 a unit
    // covers 0.05 pixel and the scale is 20 times the level.
    const float l = std::max(std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y),
        std::hypot(corners[2].x - corners[0].x, corners[2].y - corners[0].y));
    // A matrix that flattens the shape to length 0 falls back to 1 instead of dividing by zero.
    return (l / 2 > 0 ? 2 / l : 1.0f) * GR_SwfAALevel;
}

}  // namespace

// Fills the pass members that belong to one placement; the colours and gradientNormal must already
// be set by DrawVector. Only shape items draw here: a bitmap item shows through the fills that
// name it.
void CSprite::DrawVectorObject(const VectorPlacement& placement, const Matrix& drawMatrix, VectorDrawPass& pass, bool fringes)
{
    Matrix_Multiply(&pass.object, &placement.matrix, &drawMatrix);
    pass.fringeScale = fringes ? FringeScale(pass.object) : 1.0f;
    // Cleared first because the pass is reused, and the texture found for an earlier placement
    // must not remain.
    pass.solidTexture = nullptr;
    if (PendingShader != nullptr) {
        // With a shader pending, solid colours are sent as textured vertices that share the top
        // left coordinate of the sprite's entry 0. When that texture cannot be had, they stay
        // untextured.
        if (TextureEntry* texture = PageTexture(*this, 0)) {
            pass.solidTexture = texture->native;
            pass.solidU = float(entries[0]->sourceX) * texture->texelWidth;
            pass.solidV = float(entries[0]->sourceY) * texture->texelHeight;
        }
    }
    if (placement.characterId == 0) return;
    const VectorItem& item = (*vectorItems)[size_t(placement.item)];
    if (item.type == VectorItem_Shape) DrawVectorShape(item, placement, pass, fringes);
}

namespace {

// Lets a clip shape change only the stencil: the test always passes so that nested layers are
// counted too, and colour and depth writes are off so that the shape itself stays unseen.
void StencilCounting(int32_t operation)
{
    RenderStates.SetRenderState(RenderState_StencilFunc, Compare_Always);
    RenderStates.SetRenderState(RenderState_StencilPass, operation);
    RenderStates.SetRenderState(RenderState_ColourWriteMask, 0);
    RenderStates.SetRenderState(RenderState_DepthWrite, 0);
}

// Draw only where every active clip layer has counted.
void StencilMasking(size_t layers, const SavedStates& saved)
{
    RenderStates.SetRenderState(RenderState_StencilRef, int32_t(layers));
    // With 2 layers active, a pixel covered by both holds 2 and passes, while a pixel covered by
    // one holds 1 and fails. This relies on the count having started from 0.
    RenderStates.SetRenderState(RenderState_StencilFunc, Compare_Equal);
    RenderStates.SetRenderState(RenderState_StencilPass, Stencil_Keep);
    RenderStates.SetRenderState(RenderState_ColourWriteMask, saved.colourWrite);
    RenderStates.SetRenderState(RenderState_DepthWrite, saved.depthWrite);
}

uint8_t AlphaByte(float alpha)
{
    const float scaled = alpha * 255.0f;
    // Written as a negation so that a NaN also gives 0. The result below is truncated: 0.5 gives
    // 127.
    if (!(scaled > 0)) return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

}  // namespace

// Walks the frame's placements once and keeps a list of the clips in force. A clip shape is drawn
// with increment when it starts and with decrement when it ends, so the stencil follows the layers
// covering a pixel. Placements are expected in rising depth, since a clip that has ended does not
// come back.
void CSprite::DrawVector(int32_t frame, float atOriginX, float atOriginY, float x, float y, float xScale, float yScale,
    float angle, uint32_t colour, float alpha)
{
    if (vectorItems == nullptr || vectorTimeline == nullptr || vectorTimeline->frameCount <= 0) return;
    const SavedStates saved = SavedStates::Take();
    VectorDrawPass pass{};
    pass.colourNoAlpha = colour & 0xFFFFFFu;
    pass.colour = pass.colourNoAlpha | uint32_t(AlphaByte(alpha)) << 24;
    // -16384 / 32768 + 0.5 is 0 and 16384 / 32768 + 0.5 is 1, so a square of 32768 units centred
    // on the origin spans the gradient once.
    pass.gradientNormal = Product({Scaling(1.0f / 32768, 1.0f / 32768), Translation(0.5f, 0.5f)});
    Matrix rotation;
    Matrix_BuildRotationZ(&rotation, angle);
    // Moves the sprite's origin to zero, scales twips to pixels, rotates about that origin and
    // then moves to x, y. An origin of 16 pixels is 16 / 0.05 = 320 twips; a shape point on the
    // origin lands on x, y whatever the scale and angle.
    const Matrix drawMatrix = Product({Translation(-atOriginX / TwipsToPixels, -atOriginY / TwipsToPixels),
        Scaling(xScale * TwipsToPixels, yScale * TwipsToPixels), rotation, Translation(x, y)});
    const VectorFrame& shown = vectorTimeline->frames[size_t(Sprite_WrapFrame(frame, vectorTimeline->frameCount))];
    const bool fringes = GR_SwfAAEnabled;

    std::vector<const VectorPlacement*> clips;
    for (const VectorPlacement& placement : shown.placements) {
        for (auto it = clips.begin(); it != clips.end();) {
            // A clip reaches up to and including its clipDepth: one with 5 still masks depth 5 and
            // ends at the first placement of depth 6 or more.
            if ((*it)->clipDepth >= placement.depth) {
                ++it;
                continue;
            }
            // A clip ends by being drawn again with the opposite count. It has to cover the same
            // pixels as when it was pushed, so it is drawn without fringes both times.
            StencilCounting(Stencil_Decrement);
            DrawVectorObject(**it, drawMatrix, pass, false);
            it = clips.erase(it);
            // Colour writes are off at this point; this brings them back and lowers the reference
            // to the clips that remain.
            StencilMasking(clips.size(), saved);
        }
        bool pushed = false;
        if (placement.clipDepth > 0 && clips.size() >= MaxClipLayers) {
            // The flag lives in the pass, so the message appears once per draw. The shape of the
            // refused layer is then drawn like an ordinary placement, under the clips already
            // active.
            if (!pass.clipOverflowReported) DebugConsolePrintf("SWF clip layers nested deeper than %zu are drawn unmasked\n", MaxClipLayers);
            pass.clipOverflowReported = true;
        } else if (placement.clipDepth > 0) {
            clips.push_back(&placement);
            pushed = true;
            RenderStates.SetRenderState(RenderState_StencilEnable, 1);
            StencilCounting(Stencil_Increment);
        }
        // With no clip in force the test is switched off, so the placement draws regardless of
        // what the stencil holds.
        if (clips.empty()) RenderStates.SetRenderState(RenderState_StencilEnable, 0);
        DrawVectorObject(placement, drawMatrix, pass, fringes && !pushed);
        if (pushed) StencilMasking(clips.size(), saved);
    }
    // Clips still open after the last placement are counted out again, so that the next draw does
    // not start with their layers in the stencil. Masking is not set up again because Restore
    // follows.
    if (!clips.empty()) {
        StencilCounting(Stencil_Decrement);
        for (const VectorPlacement* clip : clips) DrawVectorObject(*clip, drawMatrix, pass, false);
    }
    saved.Restore();
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xScale, float yScale, bool tileX, bool tileY, float left,
    float top, float regionWidth, float regionHeight, uint32_t colour, float alpha)
{
    if (xScale == 0 || yScale == 0) return;
    struct Axis {
        float first, cell;
        int64_t count;
    };
    const auto axis = [](float at, int32_t origin, int32_t size, float scale, bool tile, float start, float extent) -> Axis {
        const float cell = std::fabs(scale) * float(size);
        if (!(cell > 0) || !std::isfinite(cell)) return {0, 0, 0};
        // The distance from a cell's left or top edge to the sprite's origin, the point that
        // DrawVector places. A negative scale turns the cell to the other side of the origin: size
        // 64, origin 16 and scale -1 give -16 + 64 = 48.
        float v = float(origin) * scale;
        if (scale < 0) v += cell;
        const float from = tile ? start : 0.0f;
        // The inner fmod keeps the sign of its input; adding a cell and taking fmod again brings
        // it to zero or above: -10 with a cell of 64 gives 54.
        const float c = std::fmod(std::fmod(at - from - v, cell) + cell, cell);
        // A tiled axis gets one cell more because the first may start before the region. At
        // position 100 with origin 0, cell 64 and a region of 200 from 0, the first cell is at 36
        // - 64 = -28, and 4 + 1 = 5 cells reach 292.
        const double count = tile ? std::ceil(double(extent) / double(cell)) + 1 : 1;
        // A region that is not a number or not positive gives no cells.
        return {v + from + (c > 0 ? c - cell : c), cell, count >= 1 ? int64_t(std::min(count, 1e9)) : 0};
    };
    const Axis columns = axis(x, originX, width, xScale, tileX, left, regionWidth);
    const Axis rows = axis(y, originY, height, yScale, tileY, top, regionHeight);
    if (columns.count == 0 || rows.count == 0) return;
    // Each count is at most 1e9, so the product is at most 1e18 and fits in 64 bits.
    int64_t cells = columns.count * rows.count;
    if (cells > kMaxTiles) {
        DebugConsolePrintf("draw_sprite_tiled: %lld cells of a vector sprite, only %lld drawn\n", static_cast<long long>(cells),
            static_cast<long long>(kMaxTiles));
        cells = kMaxTiles;
    }
    for (int64_t row = 0; row < rows.count; ++row) {
        for (int64_t column = 0; column < columns.count; ++column) {
            // Counts down across the rows, so when the limit applies, the cells left out are those
            // at the end of the drawing order.
            if (cells-- <= 0) return;
            DrawVector(frame, float(originX), float(originY), columns.first + float(column) * columns.cell,
                rows.first + float(row) * rows.cell, xScale, yScale, 0, colour, alpha);
        }
    }
}
