// The vector renderer on the recording device: fringe triangles and their colours, reservations
// split into whole triangles, subshapes too large to draw, the states every draw puts back, clip
// layers nested too deep, tiled cells, and collision through the payload's masks.
#include "gfx/support/graphics_test_support.h"
#include "sprites/vectors/vector_test_support.h"

#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace vector_test;
using datafile::VectorSprite;

namespace {

// Matches the bytes of an untextured vertex as the renderer sends them, position first and then
// colour, so recorded bytes can be copied straight into it.
struct Vertex {
    float x, y, z;
    uint32_t colour;
};
// Drawn divides a byte count by this size and copies raw bytes, so padding or a new field would
// shift each vertex after the first.
static_assert(sizeof(Vertex) == 16);

// Draws vector sprites on the recording device and reads back what was sent. A test loads sprite_,
// draws it through Drawn or VerticesOf, and checks positions, colours or counts.
class VectorDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        // View and viewport both cover the whole target, so one unit of a vertex position is one
        // pixel.
        GR_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
        GR_CurrentViewport = {0, 0, int32_t(kWidth), int32_t(kHeight)};
    }

    void TearDown() override
    {
        // The sprite releases what it loaded while the texture table and the device are still
        // there.
        sprite_.Free();
        // The fringe settings are globals that tests change and leave changed; without this reset
        // they would alter the vertex counts of the tests that follow.
        GR_SwfAAEnabled = false;
        GR_SwfAALevel = 1;
        VertexBuilder_EndFrame();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    // The vertices the draw sent, all of one untextured draw.
    std::vector<Vertex> Drawn(const std::function<void()>& draw)
    {
        // Clearing the log first keeps earlier draws out of the result, and the flush after the
        // draw sends vertices still waiting in the builder, which the log would otherwise lack.
        ClearLog();
        draw();
        VertexBuilder_Flush();
        const std::vector<uint8_t> bytes = LastDrawnBytes(sizeof(Vertex));
        std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(vertices.data(), bytes.data(), bytes.size());
        return vertices;
    }

    // Counts vertices without looking at their layout, so it also serves textured fills and frames
    // that state changes split into several draws, which Drawn cannot read.
    uint32_t VerticesOf(const std::function<void()>& draw)
    {
        ClearLog();
        draw();
        VertexBuilder_Flush();
        return DrawnVertices();
    }

    // Draws frame 0 with its origin at (0, 0), unscaled, unrotated, white and at full alpha.
    void DrawFrame(float x = 0, float y = 0) { sprite_.DrawVector(0, 0, 0, x, y, 1, 1, 0, 0xFFFFFF, 1); }

    CSprite sprite_;
};

}  // namespace

TEST_F(VectorDraw, FringesAddTwoTrianglesPerEdgeFadingOutward)
{
    LoadFile(sprite_, SolidSquare(0xFFFFFFFF, 10, 10, true));
    // The square carries fringe data, but with fringes off only its two fill triangles are sent.
    EXPECT_EQ(Drawn([&] { DrawFrame(); }).size(), 6u);
    GR_SwfAAEnabled = true;
    const std::vector<Vertex> on = Drawn([&] { DrawFrame(); });
    // Four edges of two triangles add 4 * 6 = 24 vertices to the fill's 6. The fringes come first
    // in the buffer, so edge n starts at vertex n * 6.
    ASSERT_EQ(on.size(), 6u + 4 * 6);
    // Each edge: (vertex i, vertex j, fringe i), (fringe i, vertex j, fringe j).
    for (size_t edge = 0; edge < 4; ++edge) {
        const Vertex* q = &on[edge * 6];
        // The 0xFF bytes of the fill arrive here as 0xFE. The outer vertices keep the colour and
        // drop only the alpha byte to 0, so the edge fades out without darkening.
        EXPECT_EQ(q[0].colour, 0xFEFEFEFEu);
        EXPECT_EQ(q[2].colour, 0x00FEFEFEu);
        EXPECT_EQ(q[5].colour, 0x00FEFEFEu);
        EXPECT_GT(std::hypot(q[2].x - q[0].x, q[2].y - q[0].y), 0.5f);
    }
    // At level 0 the outer vertices sit on the edge itself. The fringe triangles then have no
    // area, but they are still sent, so the count stays at 30.
    GR_SwfAALevel = 0;
    const std::vector<Vertex> level0 = Drawn([&] { DrawFrame(); });
    ASSERT_EQ(level0.size(), 30u);
    for (size_t edge = 0; edge < 4; ++edge) {
        EXPECT_EQ(level0[edge * 6 + 2].x, level0[edge * 6].x);
        EXPECT_EQ(level0[edge * 6 + 2].y, level0[edge * 6].y);
    }
}

TEST_F(VectorDraw, LargeSubshapesGoInReservationsOfWholeTriangles)
{
    datafile::VectorSubshapeShape s = Square(0, 0, 10, 10);
    // Repeats one triangle 20000 times, so the number of drawn vertices is large while the vertex
    // list stays that of a square and does not meet the limit on vertices per subshape.
    s.fillTriangles.assign(20000, {0, 1, 2});
    LoadFile(sprite_, SpriteOf({ShapeItem(1, {Solid(0xFFFFFFFF)}, {s})}, 10, 10));
    // The counter runs on across draws, so only the difference counts. Three full reservations
    // take 3 * 5461 = 16383 triangles and a fourth takes the remaining 3617.
    const uint32_t before = VertexBuilder_Stats().reservations;
    EXPECT_EQ(VerticesOf([&] { DrawFrame(); }), 60000u);
    // 16384 / 3 = 5461 triangles a reservation.
    EXPECT_EQ(VertexBuilder_Stats().reservations - before, 4u);
}

TEST_F(VectorDraw, SubshapesWithTooManyVerticesAreSkippedWithTheirLine)
{
    datafile::VectorSubshapeShape big = Square(0, 0, 10, 10, true);
    // The added points are used by no triangle; it is the length of the list alone that gets the
    // subshape skipped. The offsets case below does the same to the fringe list and turns fringes
    // on, so that the list is needed.
    big.fillVertices.resize(65537, {0, 0});
    datafile::VectorSubshapeShape manyOffsets = Square(0, 0, 10, 10, true);
    manyOffsets.fillFringeOffsets.resize(65537, {0, 0});
    struct Case {
        const char* name;
        datafile::VectorSubshapeShape subshape;
        bool fringes;
        const char* line;
    } cases[] = {
        {"Vertices", big, false, "SWF subshape has too many verts!!\n"},
        {"FringeOffsetsWithFringes", manyOffsets, true, "SWF subshape has too many aa verts!!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite_.Free();
        // A small square follows the oversized subshape, to show that only the one subshape is
        // skipped and not the whole item. It is made without fringes, so it gives 6 vertices in
        // both cases.
        LoadFile(sprite_, SpriteOf({ShapeItem(1, {Solid(0xFFFFFFFF)}, {c.subshape, Square(0, 0, 5, 5)})}, 10, 10));
        GR_SwfAAEnabled = c.fringes;
        // Capture starts after the load, so the expected line can only come from drawing.
        testing::internal::CaptureStdout();
        const uint32_t drawn = VerticesOf([&] { DrawFrame(); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(drawn, 6u);  // the next subshape still draws
    }
}

TEST_F(VectorDraw, EveryStateTheDrawTouchesIsPutBack)
{
    // A clip layer over a gradient fill and a bitmap fill that wraps.
    datafile::VectorItemShape bitmap{.type = 2, .characterId = 3, .bitmapKind = 9, .width = 2, .height = 2,
        .image = std::vector<uint8_t>(16, 0xFF)};
    datafile::VectorItemShape shape = ShapeItem(2,
        {{.type = 2, .gradientKind = 1, .ramp = {{0, 0xFF0000FF}, {255, 0xFFFF0000}}}, {.type = 3, .bitmapKind = 0, .bitmapId = 3}},
        {Square(0, 0, 10, 10, false, 0), Square(10, 0, 20, 10, false, 1)});
    VectorSprite description = SpriteOf({bitmap, shape, ShapeItem(4, {Solid(0xFFFFFFFF)}, {Square(0, 0, 5, 5)})}, 20, 10, 6);
    // Replaces the default placements, since the bitmap item is only a source for the fill. The
    // clip at depth 1 reaches depth 2, so the shape is drawn once inside the layer and once at
    // depth 3 after it has closed.
    description.frames[0].placements = {{.characterId = 4, .item = 2, .depth = 1, .clipDepth = 2},
        {.characterId = 2, .item = 1, .depth = 2}, {.characterId = 2, .item = 1, .depth = 3}};
    LoadFile(sprite_, description);
    // The two address modes differ on purpose: a draw that reset both to one fixed value, or
    // restored one from the other, would fail the comparison below.
    RenderStates.SetSamplerState(0, SamplerState_AddressU, 1);
    RenderStates.SetSamplerState(0, SamplerState_AddressV, 0);
    RenderStates.SetRenderState(RenderState_StencilRef, 9);
    RenderStates.SetRenderState(RenderState_ColourWriteMask, 7);
    int32_t render[kRenderStateCount], sampler[kSamplerStateCount];
    for (int i = 0; i < kRenderStateCount; ++i) render[i] = RenderStates.GetRenderState(i);
    for (int i = 0; i < kSamplerStateCount; ++i) sampler[i] = RenderStates.GetSamplerState(0, i);
    GR_SwfAAEnabled = true;
    // Without this check a draw that did nothing would pass, having touched no state.
    EXPECT_GT(VerticesOf([&] { DrawFrame(); }), 0u);
    for (int i = 0; i < kRenderStateCount; ++i) EXPECT_EQ(RenderStates.GetRenderState(i), render[i]) << "render state " << i;
    for (int i = 0; i < kSamplerStateCount; ++i) EXPECT_EQ(RenderStates.GetSamplerState(0, i), sampler[i]) << "sampler state " << i;
    // The states set above are global too, and TearDown does not reset them.
    RenderStates.SetDefaults();
}

TEST_F(VectorDraw, ClipLayersPastTheStencilsDepthDrawUnmaskedWithOneLine)
{
    VectorSprite description = SolidSquare(0xFFFFFFFF, 4, 4);
    std::vector<datafile::VectorPlace> places;
    // Each layer stays open up to depth 1000, so none closes before the last placement at 258 and
    // all 257 are nested at once. Layers 256 and 257 are the two past the limit, yet they must
    // print one line between them.
    for (int32_t depth = 1; depth <= 257; ++depth) places.push_back({.item = 0, .depth = depth, .clipDepth = 1000});
    places.push_back({.item = 0, .depth = 258});
    description.frames[0].placements = places;
    LoadFile(sprite_, description);
    testing::internal::CaptureStdout();
    // 255 counted layers drawn twice (in and out), two unmasked ones and the last placement once.
    EXPECT_EQ(VerticesOf([&] { DrawFrame(); }), (255u * 2 + 3) * 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SWF clip layers nested deeper than 255 are drawn unmasked\n");
    RenderStates.SetDefaults();
}

TEST_F(VectorDraw, EmptyOrMissingTimelinesDrawNothing)
{
    // Nothing has been loaded yet, so the sprite has no vector payload at all; the draws below
    // have a payload whose timeline holds no frames.
    EXPECT_EQ(VerticesOf([&] { DrawFrame(); }), 0u);
    VectorSprite description = SolidSquare(0xFFFFFFFF, 4, 4);
    description.frames.clear();
    LoadFile(sprite_, description);
    EXPECT_EQ(VerticesOf([&] { DrawFrame(); }), 0u);
    // Tiling asks for frame 3 of an empty timeline and must draw nothing there as well.
    EXPECT_EQ(VerticesOf([&] { sprite_.DrawVectorTiled(3, 0, 0, 1, 1, true, true, 0, 0, 50, 50, 0xFFFFFF, 1); }), 0u);
}

TEST_F(VectorDraw, TilesCoverTheRegionFromAtOrLeftOfItsEdge)
{
    LoadFile(sprite_, SolidSquare(0xFFFFFFFF, 10, 10));
    // The extra column and row are needed because the grid starts left of and above the region.
    // With x 3 and cells of 10 the first column is at -7, so four columns would end at 33, short
    // of 35. At double scale a cell is 20, giving ceil(35 / 20) + 1 = 3 columns. A mirrored scale
    // counts by its size, and a scale of 0 gives no cells, as no number of them could fill the
    // region.
    struct Case {
        const char* name;
        float x, y, xScale, yScale;
        bool tileX, tileY;
        uint32_t cells;
    } cases[] = {
        {"BothAxes", 3, 4, 1, 1, true, true, 5 * 4},  // ceil(35 / 10) + 1 columns, ceil(25 / 10) + 1 rows
        {"ColumnsOnly", 3, 4, 1, 1, true, false, 5},
        {"DoubleScale", 3, 4, 2, 2, true, true, 3 * 3},
        {"MirroredScale", 3, 4, -1, 1, true, true, 5 * 4},
        {"ZeroScale", 3, 4, 0, 1, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vertex> drawn =
            Drawn([&] { sprite_.DrawVectorTiled(0, c.x, c.y, c.xScale, c.yScale, c.tileX, c.tileY, 0, 0, 35, 25, 0xFFFFFF, 1); });
        EXPECT_EQ(drawn.size(), c.cells * 6);
        // The zero scale case has no vertex to start the search for the left edge from.
        if (drawn.empty()) continue;
        float left = drawn[0].x;
        for (const Vertex& v : drawn) left = std::min(left, v.x);
        // The leftmost cell must start at or before the region's edge, but by less than one cell
        // width, or a whole column would be wasted outside it. The 0.01 allows for rounding.
        EXPECT_LE(left, 0.0f);
        EXPECT_GT(left, -10.0f * std::fabs(c.xScale) - 0.01f);
    }
}

TEST_F(VectorDraw, TinyCellsAreCappedWithOneLine)
{
    LoadFile(sprite_, SolidSquare(0xFFFFFFFF, 10, 10));
    testing::internal::CaptureStdout();
    // A cell is 10 * 0.01 = 0.1 pixels wide, so covering 800 x 800 would take about 8000 cells
    // each way, some 64 million in all. The cap keeps 65536 of them, at 6 vertices a cell.
    const uint32_t drawn = VerticesOf([&] { sprite_.DrawVectorTiled(0, 0, 0, 0.01f, 0.01f, true, true, 0, 0, 800, 800, 0xFFFFFF, 1); });
    EXPECT_EQ(drawn, 65536u * 6);
    // Only the number is looked for, so the rest of the message may be reworded freely.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("65536"), std::string::npos);
}

TEST_F(VectorDraw, PointsHitOnlyWhereTheMaskIsSolid)
{
    VectorSprite description = SolidSquare(0xFFFFFFFF, 4, 2);
    description.maskWidth = 4, description.maskHeight = 2;
    // One value per pixel, row by row: the top row is solid in columns 0 and 1, the bottom row in
    // columns 2 and 3.
    description.masks = {{1, 1, 0, 0, 0, 0, 1, 1}};
    LoadFile(sprite_, description, 2, 1);
    // Placed at (100, 50) with origin (2, 1): pixel (0, 0) of the mask lies at (98, 49).
    EXPECT_TRUE(sprite_.CollidePoint(0, 100, 50, 1, 1, 0, 98, 49));
    // (100, 49) is column 2 of the top row, which is clear; (101, 50) is column 3 of the bottom
    // row, which is solid; x 97 falls one pixel left of the mask.
    EXPECT_FALSE(sprite_.CollidePoint(0, 100, 50, 1, 1, 0, 100, 49));
    EXPECT_TRUE(sprite_.CollidePoint(0, 100, 50, 1, 1, 0, 101, 50));
    EXPECT_FALSE(sprite_.CollidePoint(0, 100, 50, 1, 1, 0, 97, 50));
    // The box of the placed sprite is worked out by the caller: 100 - 2 = 98 and 50 - 1 = 49, plus
    // the size of 4 x 2. The second rectangle lies inside this box but over clear pixels only, so
    // overlapping the box is not enough for a hit.
    const SpriteBox placed{98, 49, 102, 51};
    EXPECT_TRUE(sprite_.CollideRectangle(0, placed, 100, 50, 1, 1, 0, {98, 49, 98.5f, 49.5f}));
    EXPECT_FALSE(sprite_.CollideRectangle(0, placed, 100, 50, 1, 1, 0, {100, 49, 101, 49.5f}));
}

TEST_F(VectorDraw, SpriteOperationsRouteVectorFramesAndTheOtherFormsDrawNothing)
{
    LoadFile(sprite_, SolidSquare(0xFFFFFFFF, 10, 10), 5, 5);
    // Another global that TearDown leaves alone, so the test turns it back itself at the end.
    GR_CullingOff = true;
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const float corners[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    // Extents follow from the origin (5, 5) and the scale: Draw at (50, 60) with scale 2 x 3
    // starts at 50 - 5 * 2 = 40 and 60 - 5 * 3 = 45. DrawStretched ignores the origin and puts the
    // corner at the position. DrawSimple asks for frame 1 of a one-frame sprite and still draws.
    struct Case {
        const char* name;
        std::function<void()> draw;
        float left, top, right, bottom;  // the drawn extent; all 0 for nothing drawn
    } cases[] = {
        {"Draw", [&] { sprite_.Draw(0, 50, 60, 2, 3, 0, 0xFFFFFF, 1); }, 40, 45, 60, 75},
        {"DrawSimple", [&] { sprite_.DrawSimple(1, 50, 60); }, 45, 55, 55, 65},
        {"DrawStretched", [&] { sprite_.DrawStretched(0, 50, 60, 20, 40, 0xFFFFFF, 1); }, 50, 60, 70, 100},
        {"DrawTiledOnce", [&] { sprite_.DrawTiled(0, 5, 5, 1, 1, false, false, 0, 0, 100, 100, 0xFFFFFF, 1); }, 0, 0, 10, 10},
        {"DrawPart", [&] { sprite_.DrawPart(0, 0, 0, 5, 5, 50, 60, 1, 1, 0xFFFFFF, 1); }, 0, 0, 0, 0},
        {"DrawGeneral", [&] { sprite_.DrawGeneral(0, 0, 0, 5, 5, 50, 60, 1, 1, 0, white, 1); }, 0, 0, 0, 0},
        {"DrawPos", [&] { sprite_.DrawPos(0, corners, 0xFFFFFF, 1); }, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const std::vector<Vertex> drawn = Drawn(c.draw);
        // The forms that cannot draw a vector frame must do so silently.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        float box[4] = {0, 0, 0, 0};
        // Starts from the first vertex, because a box starting at 0 would keep 0 as its left and
        // top edge. With nothing drawn it stays all 0, as the cases expect.
        if (!drawn.empty()) box[0] = box[2] = drawn[0].x, box[1] = box[3] = drawn[0].y;
        for (const Vertex& v : drawn) {
            box[0] = std::min(box[0], v.x), box[1] = std::min(box[1], v.y);
            box[2] = std::max(box[2], v.x), box[3] = std::max(box[3], v.y);
        }
        EXPECT_NEAR(box[0], c.left, 0.01f);
        EXPECT_NEAR(box[1], c.top, 0.01f);
        EXPECT_NEAR(box[2], c.right, 0.01f);
        EXPECT_NEAR(box[3], c.bottom, 0.01f);
    }
    GR_CullingOff = false;
}

TEST_F(VectorDraw, GradientsClampAndBitmapFillsWrapOrClampByKind)
{
    datafile::VectorItemShape bitmap{.type = 2, .characterId = 3, .bitmapKind = 9, .width = 2, .height = 2,
        .image = std::vector<uint8_t>(16, 0xFF)};
    // Gradients clamp whatever their kind. For bitmap fills the kind decides: 0 and 2 wrap, 1 and
    // 3 clamp.
    struct Case {
        const char* name;
        datafile::VectorFillStyle fill;
        int32_t before;  // the address mode the script left
        GpuAddress during;
    } cases[] = {
        {"Gradient", {.type = 2, .gradientKind = 0, .ramp = {{0, 0xFF000000}}}, 0, GpuAddress_Clamp},
        {"RadialGradient", {.type = 2, .gradientKind = 1, .ramp = {{0, 0xFF000000}}}, 0, GpuAddress_Clamp},
        {"BitmapKind0", {.type = 3, .bitmapKind = 0, .bitmapId = 3}, 1, GpuAddress_Wrap},
        {"BitmapKind1", {.type = 3, .bitmapKind = 1, .bitmapId = 3}, 0, GpuAddress_Clamp},
        {"BitmapKind2", {.type = 3, .bitmapKind = 2, .bitmapId = 3}, 1, GpuAddress_Wrap},
        {"BitmapKind3", {.type = 3, .bitmapKind = 3, .bitmapId = 3}, 0, GpuAddress_Clamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite_.Free();
        VectorSprite description = SpriteOf({bitmap, ShapeItem(1, {c.fill}, {Square(0, 0, 10, 10)})}, 10, 10, 6);
        // The bitmap item comes first and is placed like the others; dropping its placement leaves
        // the shape as the only thing drawn, hence the 6 vertices below.
        description.frames[0].placements.erase(description.frames[0].placements.begin());
        LoadFile(sprite_, description);
        RenderStates.SetSamplerState(0, SamplerState_AddressU, c.before);
        RenderStates.SetSamplerState(0, SamplerState_AddressV, c.before);
        // Applies the script's modes to the device before the draw, so the sampler seen afterwards
        // results from the draw and not from a state still waiting to be applied.
        VerticesOf([] { RenderStates.ApplyDirty(); });
        EXPECT_EQ(VerticesOf([&] { DrawFrame(); }), 6u);
        // The restored modes are not built before the next draw: the bound sampler is the draw's
        // (one a stage kept from an earlier case when that asked for the same modes).
        const GpuSamplerState* sampler = GR_D3D_Context->Bindings().samplers[0];
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->Desc().addressU, c.during);
        EXPECT_EQ(sampler->Desc().addressV, c.during);
        // The recorded state is already the script's mode again, although the sampler still bound
        // on the device is the one the draw used.
        EXPECT_EQ(RenderStates.GetSamplerState(0, SamplerState_AddressU), c.before);
    }
    RenderStates.SetDefaults();
}
