// On OpenGL, a tilemap cell written straight into the batch and the same cell drawn through the
// background's general quad show the same picture for every combination of mirror, flip and
// quarter turn.
#include "gfx/support/gl_graphics_support.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_draw.h"
#include "rooms/rooms/background.h"

#include <string>

namespace {

constexpr int32_t kPathTile = 8;
constexpr int32_t kPathFrames[2] = {0, 1};

// Four colours, one per quarter of the tile, so that every turn and flip shows.
uint32_t QuarterColour(int32_t x, int32_t y)
{
    constexpr uint32_t colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu};
    return colours[(y >= kPathTile / 2 ? 2 : 0) + (x >= kPathTile / 2 ? 1 : 0)];
}

class TilePaths : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        // Position 1 of a two-tile row: the quartered tile, at x 8 of the 16 x 8 image.
        std::vector<uint32_t> pixels(size_t(2 * kPathTile) * kPathTile, 0);
        for (int32_t y = 0; y < kPathTile; ++y)
            for (int32_t x = 0; x < kPathTile; ++x) pixels[size_t(y) * 2 * kPathTile + kPathTile + x] = QuarterColour(x, y);
        auto* tileset = new CBackground();
        tileset->width = 2 * kPathTile;
        tileset->height = kPathTile;
        tileset->textureId = GR_Texture_CreateFromData(2 * kPathTile, kPathTile, reinterpret_cast<const uint8_t*>(pixels.data()),
            uint32_t(pixels.size() * 4));
        tileset->tileWidth = tileset->tileHeight = kPathTile;
        tileset->tileColumns = 2;
        tileset->tileCount = 2;
        tileset->frameCount = 1;
        tileset->frameTable = kPathFrames;
        char name[] = "ts_quarters";
        Background_SetSlot(0, tileset, name);
        savedColour = GR_DrawColour;
        GR_DrawColour = 0xFFFFFFFFu;  // a single tile draws in the draw colour
    }

    void TearDown() override
    {
        GR_DrawColour = savedColour;
        VertexBuilder_EndFrame();
        Background_FreeAll();
        GR_Texture_FreeAll();
        GlGraphicsTest::TearDown();
    }

    std::vector<uint32_t> TileAt(const std::vector<uint32_t>& pixels, int32_t left, int32_t top)
    {
        std::vector<uint32_t> tile;
        for (int32_t y = top; y < top + kPathTile; ++y)
            for (int32_t x = left; x < left + kPathTile; ++x) tile.push_back(At(pixels, uint32_t(x), uint32_t(y)));
        return tile;
    }

    uint32_t savedColour = 0;
};

}  // namespace

TEST_F(TilePaths, TheBatchPathAndTheGeneralQuadShowTheSameCell)
{
    for (uint32_t bits = 0; bits < 8; ++bits) {
        uint32_t cell = 1 | bits << 28;
        GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
        LayerTilemapElement map;
        map.tileset = 0;
        map.width = map.height = 1;
        map.cells = &cell;
        DrawTilemapElement({0, 0, float(kSize), float(kSize)}, nullptr, map, 0, 0, 0);
        DrawTile(0, cell, 0, 16, 16, 0);
        const std::vector<uint32_t> pixels = Pixels();
        const std::vector<uint32_t> batch = TileAt(pixels, 0, 0), general = TileAt(pixels, 16, 16);
        EXPECT_EQ(batch, general) << "bits " << bits;
        EXPECT_NE(batch[0], 0xFF000000u) << "bits " << bits << ": drawn";
    }
    uint32_t mirrored = 1 | TileWord_Mirror;
    LayerTilemapElement map;
    map.tileset = 0;
    map.width = map.height = 1;
    map.cells = &mirrored;
    GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
    DrawTilemapElement({0, 0, float(kSize), float(kSize)}, nullptr, map, 0, 0, 0);
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 1, 1), QuarterColour(kPathTile - 2, 1)) << "mirrored: the top-right quarter on the left";
}
