// A builder-made sprite drawn for real on OpenGL, headless, read back pixel by pixel: origin,
// scale, rotation, colour and alpha, the four free corners, and nine-slice insets.
#include "gfx/support/gl_graphics_support.h"
#include "sprites/pixel_colours.h"

#include "datafile/png.h"
#include "datafile/writer.h"

#include "core/data_image/game_data.h"
#include "core/data_image/game_header.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/textures/texture_page_chunk.h"
#include "gfx/textures/texture_table.h"
#include "shell/datafile/game_data_passes.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite_chunks.h"
#include "sprites/table/sprite_table.h"

#include "data_file_image.h"

#include <cstdlib>

namespace {

// Each channel within two steps of the expected one.
testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 2)
            return testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return testing::AssertionSuccess();
}

class GlSprite : public GlGraphicsTest<32, true> {
protected:
    // A 4 x 2 sprite with origin (2, 1): its left half red, its right half blue, on a page of its own.
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        std::vector<uint8_t> rgba;
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 4; ++col) rgba.insert(rgba.end(), {uint8_t(col < 2 ? 255 : 0), 0, uint8_t(col < 2 ? 0 : 255), 255});
        }
        datafile::Game game = datafile::MinimalGame();
        game.texturePageEntries = {{.sourceWidth = 4, .sourceHeight = 2, .targetWidth = 4, .targetHeight = 2, .boundingWidth = 4,
            .boundingHeight = 2}};
        game.texturePages = {datafile::TexturePageFromPixels(4, 2, rgba)};
        game.sprites = {datafile::Sprite{.name = "spr_flag", .width = 4, .height = 2, .originX = 2, .originY = 1, .frames = {0}}};
        const Image image = datafile::WriteDataFile(game);
        GameData.image = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
        std::memcpy(GameData.image, image.data(), image.size());
        GameData.size = uint32_t(image.size());
        NewRuntime = true;
        DataImageReader entries(GameData.image, GameData.size, ReaderChunkOf(image, "TPAG"));
        TexturePageEntry_LoadChunk(entries);
        DataImageReader pages(GameData.image, GameData.size, ReaderChunkOf(image, "TXTR"));
        TexturePage_LoadChunk(pages);
        DataImageReader sprites(GameData.image, GameData.size, ReaderChunkOf(image, "SPRT"));
        Sprite_LoadChunk(sprites);
        Sprite_CheckFrameEntries(GameData.image, GameData.size);
        Sprite_InitTextures();
        sprite_ = Sprite_GetByIndex(0);
        GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        GameData_Free();
        GR_Texture_FreeAll();
        NewRuntime = false;
        GlGraphicsTest::TearDown();
    }

    CSprite* sprite_ = nullptr;
};

}  // namespace

TEST_F(GlSprite, OriginScaleRotationColourAndAlphaPlaceTheFrame)
{
    ASSERT_NE(sprite_, nullptr);
    sprite_->Draw(0, 10, 10, 2, 2, 0, 0xFFFFFF, 1);     // x 6..14, y 8..12
    sprite_->Draw(0, 20, 24, 2, 2, 180, 0xFFFFFF, 1);   // turned about (20, 24): red on the right
    sprite_->Draw(0, 10, 24, 1, 1, 0, 0xFF0000, 0.5f);  // blue only, at half alpha: x 8..12, y 23..25
    const std::vector<uint32_t> pixels = Pixels();
    struct Probe {
        uint32_t x, y, colour;
    } probes[] = {
        {7, 9, Red}, {12, 11, Blue}, {5, 9, Black}, {14, 9, Black}, {7, 12, Black},
        {22, 23, Red}, {17, 25, Blue},
        {8, 23, 0xBF000000u}, {11, 24, 0xBF800000u},  // the target's alpha blends too
    };
    for (const Probe& p : probes) EXPECT_TRUE(Near(At(pixels, p.x, p.y), p.colour)) << p.x << ", " << p.y;
}

TEST_F(GlSprite, DrawPosStretchesTheFrameOverFourCorners)
{
    const float corners[8] = {2, 2, 30, 2, 30, 6, 2, 6};
    sprite_->DrawPos(0, corners, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_TRUE(Near(At(pixels, 4, 4), Red));
    EXPECT_TRUE(Near(At(pixels, 28, 4), Blue));
    EXPECT_TRUE(Near(At(pixels, 16, 8), Black));
}

TEST_F(GlSprite, NineSliceKeepsItsInsetsWhileTheRestStretchesOrRepeats)
{
    auto* settings = new CNineSliceData();
    settings->left = 2;  // the red half stays 2 pixels wide; the blue half fills the rest
    settings->enabled = true;
    sprite_->SetNineSlice(settings);
    sprite_->DrawStretched(0, 4, 4, 24, 4, 0xFFFFFF, 1);  // x 4..27, y 4..7
    settings->tileModes[4] = NineSliceTile_Repeat;
    settings->right = 1;  // centre: the one blue column repeated; right edge: the last blue column
    sprite_->DrawStretched(0, 4, 12, 10, 2, 0xFFFFFF, 1);  // x 4..13, y 12..13
    const std::vector<uint32_t> pixels = Pixels();
    struct Probe {
        uint32_t x, y, colour;
    } probes[] = {
        {4, 5, Red}, {5, 5, Red}, {16, 5, Blue}, {22, 6, Blue}, {28, 6, Black}, {16, 8, Black},
        {5, 12, Red}, {6, 13, Blue}, {10, 12, Blue}, {13, 13, Blue}, {14, 12, Black},
    };
    for (const Probe& p : probes) EXPECT_TRUE(Near(At(pixels, p.x, p.y), p.colour)) << p.x << ", " << p.y;
}
