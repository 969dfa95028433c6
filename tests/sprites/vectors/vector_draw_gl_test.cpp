// Vector frames drawn for real on OpenGL, headless, on a target with a depth-stencil view, read
// back pixel by pixel: origin and scale, gradients, bitmap fills of each source, clip layers alone,
// nested and drawn twice, and fringes.
#include "gfx/support/gl_graphics_support.h"
#include "sprites/pixel_colours.h"
#include "sprites/vectors/vector_test_support.h"

#include "encoded_jpeg.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

#include <algorithm>
#include <cstdlib>

using namespace vector_test;
using datafile::VectorSprite;

namespace {

testing::AssertionResult NearWithin(uint32_t actual, uint32_t expected, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return testing::AssertionFailure() << "0x" << std::hex << actual << " is not near 0x" << expected;
    }
    return testing::AssertionSuccess();
}

// Maps a square of `pixels` pixels from the shape's origin onto gradient space (-16384..16384 twips).
datafile::VectorMatrix GradientOver(float pixels)
{
    const float a = 32768.0f / (pixels * Twips);
    return {a, 0, -16384, 0, a, -16384};
}

class GlVector : public GlGraphicsTest<64, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        GR_CurrentViewport = {0, 0, int32_t(kSize), int32_t(kSize)};
        GR_Clear(Black, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
    }

    void TearDown() override
    {
        sprite_.Free();
        GR_SwfAAEnabled = false;
        GR_SwfAALevel = 1;
        VertexBuilder_EndFrame();
        GR_Texture_FreeAll();
        GlGraphicsTest::TearDown();
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kSize + x]; }

    // Placements of one square item each, in order, at depths 1, 2, ...
    static VectorSprite Squares(std::vector<std::pair<std::array<float, 4>, uint32_t>> squares)
    {
        std::vector<datafile::VectorItemShape> items;
        for (const auto& [at, colour] : squares) {
            items.push_back(ShapeItem(int32_t(items.size() + 1), {Solid(colour)}, {Square(at[0], at[1], at[2], at[3])}));
        }
        return SpriteOf(std::move(items), 64, 64, 6);
    }

    void Draw() { sprite_.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); }

    CSprite sprite_;
};

}  // namespace

TEST_F(GlVector, TheOriginLandsOnThePositionAtScaleTwo)
{
    LoadFile(sprite_, SpriteOf({ShapeItem(1, {Solid(Red)}, {Square(28, 12, 36, 20)})}, 64, 32), 32, 16);
    sprite_.DrawVector(0, 32, 16, 20, 30, 2, 2, 0, 0xFFFFFF, 1);  // x 12..28, y 22..38
    const std::vector<uint32_t> pixels = Pixels();
    struct Probe {
        uint32_t x, y, colour;
    } probes[] = {{20, 30, Red}, {13, 23, Red}, {27, 37, Red}, {11, 30, Black}, {28, 30, Black}, {20, 21, Black}, {20, 38, Black}};
    for (const Probe& p : probes) EXPECT_TRUE(NearWithin(At(pixels, p.x, p.y), p.colour)) << p.x << ", " << p.y;
}

TEST_F(GlVector, GradientsFollowTheirRampAcrossTheShape)
{
    const std::vector<datafile::VectorRampStop> ramp = {{0, Black}, {255, White}};
    datafile::VectorFillStyle linear{.type = 2, .gradientKind = 0, .ramp = ramp, .matrix = GradientOver(32)};
    datafile::VectorFillStyle radial{.type = 2, .gradientKind = 1, .ramp = ramp, .matrix = GradientOver(32)};
    datafile::VectorItemShape left = ShapeItem(1, {linear}, {Square(0, 0, 32, 32)});
    datafile::VectorItemShape right = ShapeItem(2, {radial}, {Square(0, 0, 32, 32)});
    VectorSprite description = SpriteOf({left, right}, 64, 32, 6);
    description.frames[0].placements[1].matrix.c = 32 * Twips;  // the radial one beside it
    LoadFile(sprite_, description);
    Draw();
    const std::vector<uint32_t> pixels = Pixels();
    for (uint32_t x : {4u, 16u, 28u}) {
        const uint32_t grey = uint32_t((float(x) + 0.5f) / 32 * 255);
        EXPECT_TRUE(NearWithin(At(pixels, x, 10), 0xFF000000u | grey * 0x010101u, 8)) << x;
    }
    EXPECT_LT(At(pixels, 48, 16) & 0xFF, 24u);   // the centre: position 0
    EXPECT_GT(At(pixels, 33, 1) & 0xFF, 215u);   // a corner: the last colour
}

TEST_F(GlVector, BitmapFillsDrawTheirImageFromPixelsAJpegOrAPageEntry)
{
    // Direct pixels stored BGRA: red, green / blue, white.
    const std::vector<uint8_t> bgra = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    const std::vector<uint8_t> jpeg = EncodeJpeg(JCS_RGB, 8, {200, 100, 50});
    const uint8_t startOfFrame[] = {0xFF, 0xC0};
    const auto frame = std::search(jpeg.begin(), jpeg.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(frame, jpeg.end());
    std::vector<uint8_t> tables(jpeg.begin(), frame), image = {0xFF, 0xD8};
    tables.insert(tables.end(), {0xFF, 0xD9});
    image.insert(image.end(), frame, jpeg.end());
    // Each fill maps its bitmap over a 16-pixel square.
    const auto fill = [](int32_t kind, int32_t id, float bitmapSide) {
        const float a = bitmapSide / (16 * Twips);
        return datafile::VectorFillStyle{.type = 3, .bitmapKind = kind, .bitmapId = id, .matrix = {a, 0, 0, 0, a, 0}};
    };
    VectorSprite below8 = SpriteOf({{.type = 2, .characterId = 10, .bitmapKind = 9, .width = 2, .height = 2, .image = bgra},
                                       {.type = 2, .characterId = 11, .bitmapKind = 0, .width = 8, .height = 2, .image = image},
                                       ShapeItem(1, {fill(1, 10, 2), fill(1, 11, 8)}, {Square(0, 0, 16, 16, false, 0), Square(16, 0, 32, 16, false, 1)})},
        64, 16, 6);
    below8.jpegTables = tables;
    below8.frames[0].placements.erase(below8.frames[0].placements.begin(), below8.frames[0].placements.begin() + 2);
    LoadFile(sprite_, below8);
    ASSERT_GE(sprite_.vectorItems->at(1).textureId, 0);  // the tables and the image joined
    Draw();

    // From version 8: the bitmap item is texture-page entry 0, a 4 x 4 region at (4, 0) of a green page.
    CSprite paged;
    const std::vector<uint32_t> page(8 * 4, 0xFF00FF00u);
    const int32_t texture = GR_Texture_CreateFromData(8, 4, reinterpret_cast<const uint8_t*>(page.data()), uint32_t(page.size() * 4));
    paged.entries = new TexturePageEntry*[1]{new TexturePageEntry{4, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(texture)}};
    paged.entryCount = paged.ownedEntryCount = 1;
    paged.ownsEntries = true;
    VectorSprite from8 = SpriteOf({{.type = 2, .characterId = 10, .bitmapKind = 0, .width = 4, .height = 4, .entry = 0},
                                      ShapeItem(1, {fill(1, 10, 4)}, {Square(0, 0, 16, 16)})},
        16, 16, 8);
    from8.frames[0].placements.erase(from8.frames[0].placements.begin());
    LoadFile(paged, from8);
    paged.DrawVector(0, 0, 0, 0, 32, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Pixels();
    paged.Free();
    struct Probe {
        uint32_t x, y, colour;
    } probes[] = {{2, 2, Red}, {13, 2, Green}, {2, 13, Blue}, {13, 13, White}, {24, 8, 0xFF3264C8u}, {8, 40, Green}, {24, 40, Black}};
    for (const Probe& p : probes) EXPECT_TRUE(NearWithin(At(pixels, p.x, p.y), p.colour, 24)) << p.x << ", " << p.y;
}

TEST_F(GlVector, ClipLayersMaskUpToTheirDepthAndNestByIntersection)
{
    // Clip (0..16 square) to depth 2 over a red square; a green square at depth 3 is unmasked.
    VectorSprite single = Squares({{{0, 0, 16, 16}, White}, {{0, 0, 32, 32}, Red}, {{24, 24, 32, 32}, Green}});
    single.frames[0].placements[0].clipDepth = 2;
    // Two clips (x 0..20 and x 10..32) over a blue band at y 40..48: only x 10..20 shows.
    VectorSprite nested = Squares({{{0, 40, 20, 48}, White}, {{10, 40, 32, 48}, White}, {{0, 40, 32, 48}, Blue}});
    nested.frames[0].placements[0].clipDepth = 10;
    nested.frames[0].placements[1].clipDepth = 10;
    CSprite second;
    LoadFile(sprite_, single);
    LoadFile(second, nested);
    Draw();
    second.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> first = Pixels();
    struct Probe {
        uint32_t x, y, colour;
    } probes[] = {{8, 8, Red}, {20, 8, Black}, {8, 20, Black}, {28, 28, Green}, {20, 20, Black},
        {5, 44, Black}, {15, 44, Blue}, {25, 44, Black}};
    for (const Probe& p : probes) EXPECT_TRUE(NearWithin(At(first, p.x, p.y), p.colour)) << p.x << ", " << p.y;

    // The stencil comes back to 0: the same frames drawn again give the same pixels.
    GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
    Draw();
    second.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixels(), first);
    second.Free();
}

TEST_F(GlVector, FringesSoftenOnlyTheEdges)
{
    LoadFile(sprite_, SolidSquare(White, 16, 16, true));
    sprite_.DrawVector(0, 0, 0, 8, 8, 1, 1, 0, 0xFFFFFF, 1);  // x, y 8..24
    const std::vector<uint32_t> off = Pixels();
    GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
    GR_SwfAAEnabled = true;
    sprite_.DrawVector(0, 0, 0, 8, 8, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> on = Pixels();
    EXPECT_EQ(At(on, 16, 16), At(off, 16, 16));
    EXPECT_EQ(At(off, 7, 16), Black);
    EXPECT_NE(At(on, 7, 16), Black);
    GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
    GR_SwfAALevel = 0;  // fringe vertices on the outline: nothing outside it
    sprite_.DrawVector(0, 0, 0, 8, 8, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixels(), off);
}
