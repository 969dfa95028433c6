// The tilemap and tile renderers on the recording device: which cells they visit, which frame a
// cell shows, and that a damaged tileset draws nothing instead of reading outside its tables.
#include "gfx/support/graphics_test_support.h"

#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_draw.h"
#include "rooms/rooms/background.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The renderers draw from a tileset of two 16-pixel tiles onto a recording device, and the tests
// judge them by the number of quads recorded. SetUp puts the tileset in slot 0, where tilemaps and
// single tiles find it by index. MapQuads wraps a list of cells in a tilemap, and Quads clears the
// log, draws, flushes and counts. The tests vary the scroll position, cell values, frame and
// tileset fields.
constexpr int32_t kDrawTile = 16;
// Tile 1 shows position 1 in frames 0 and 2 and nothing in frames 1 and 3.
constexpr int32_t kDrawFrames[8] = {0, 0, 0, 0, 1, 0, 1, 0};

class LayerDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        // The base class goes first because the texture below needs the graphics it sets up;
        // TearDown runs the base class last for the same reason.
        RecordingGraphics::SetUp();
        const std::vector<uint32_t> pixels(size_t(2 * kDrawTile) * kDrawTile, 0xFFFFFFFF);
        auto* tileset = new CBackground();
        tileset->width = 2 * kDrawTile;
        tileset->height = kDrawTile;
        tileset->textureId = GR_Texture_CreateFromData(2 * kDrawTile, kDrawTile, reinterpret_cast<const uint8_t*>(pixels.data()),
            uint32_t(pixels.size() * 4));
        tileset->tileWidth = tileset->tileHeight = kDrawTile;
        tileset->tileColumns = 2;
        tileset->tileCount = 2;
        tileset->frameCount = 4;
        // The table holds four frames per tile, so an entry is found at tile * 4 + frame: tile 1
        // in frame 2 reads entry 6, which is 1.
        tileset->frameTable = kDrawFrames;
        char name[] = "ts_test";
        Background_SetSlot(0, tileset, name);
        this->tileset = tileset;
        GR_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        Background_FreeAll();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    // The quads the draw drew.
    uint64_t Quads(const std::function<void()>& draw)
    {
        // Clearing drops what earlier draws recorded, and the flush pushes out vertices still
        // waiting in the batch, which would otherwise be missed. A quad is two triangles, hence
        // six vertices.
        ClearLog();
        draw();
        VertexBuilder_Flush();
        return DrawnVertices() / 6;
    }

    // The cells are taken by value because the map points into them while it draws. Their number
    // should be a multiple of width, which must not be 0.
    uint64_t MapQuads(std::vector<uint32_t> cells, int32_t width, float x, float frame = 0)
    {
        LayerTilemapElement map;
        map.tileset = 0;
        map.width = width;
        map.height = int32_t(cells.size()) / width;
        map.cells = cells.data();
        map.animationFrame = frame;
        // The view is 64 by 16 pixels: four columns of one row.
        const ViewCullRect view{0, 0, 4 * kDrawTile, float(kDrawTile)};
        return Quads([&] { DrawTilemapElement(view, nullptr, map, x, 0, 0); });
    }

    CBackground* tileset = nullptr;
};

}  // namespace

TEST_F(LayerDraw, TilemapsVisitOnlyTheCellsInViewAndTheFramesTheTilesetHas)
{
    // At x = -40 column 1 ends at -8, so columns 2 and 3 are left in view. Cells 5 and 0x7FFFF lie
    // past the tile count of 2 and are skipped. Fractions of a frame are cut off before it wraps
    // at four.
    const struct {
        const char* what;
        std::vector<uint32_t> cells;
        float x, frame;
        uint64_t quads;
    } cases[] = {
        {"a row in view", {1, 1, 1, 1}, 0, 0, 4},
        {"scrolled 40 off the left: columns 2 and 3", {1, 1, 1, 1}, -40, 0, 2},
        {"a row twice the view: the visible columns and one more", {1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 5},
        {"empty cells", {0, 0, 0, 0}, 0, 0, 0},
        {"a tile past the tileset's count", {5, 1, 0x7FFFF, 1}, 0, 0, 2},
        {"mirrored, flipped and turned: still one quad", {1 | 7u << 28, 0, 0, 0}, 0, 0, 1},
        {"frame 2.9 is frame 2", {1, 0, 0, 0}, 0, 2.9f, 1},
        {"frame 1 shows nothing", {1, 0, 0, 0}, 0, 1, 0},
        {"frame 6 wraps to 2", {1, 0, 0, 0}, 0, 6, 1},
        {"a NaN frame is frame 0", {1, 0, 0, 0}, 0, std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapQuads(c.cells, int32_t(std::min<size_t>(c.cells.size(), 8)), c.x, c.frame), c.quads) << c.what;
}

// In C++ -2 % 4 is -2, so a negative frame needs 4 added to reach frame 2 instead of an index
// before the tile's entries.
TEST_F(LayerDraw, DrawTileWrapsItsFrameIntoTheTilesets)
{
    EXPECT_EQ(Quads([] { DrawTile(0, 1, 6, 0, 0, 0); }), 1u) << "frame 6 of 4 is frame 2";
    EXPECT_EQ(Quads([] { DrawTile(0, 1, 5, 0, 0, 0); }), 0u) << "frame 5 of 4 is frame 1";
    EXPECT_EQ(Quads([] { DrawTile(0, 1, -2, 0, 0, 0); }), 1u) << "frame -2 of 4 is frame 2";
    EXPECT_EQ(Quads([] { DrawTile(1, 1, 0, 0, 0, 0); }), 0u) << "no tileset";
}

TEST_F(LayerDraw, ADamagedTilesetDrawsNothing)
{
    const std::vector<std::function<void(CBackground&)>> damages = {
        [](CBackground& t) { t.tileColumns = 0; },
        [](CBackground& t) { t.tileWidth = 0; },
        [](CBackground& t) { t.tileHeight = -16; },
        [](CBackground& t) { t.frameCount = 0; },
        [](CBackground& t) { t.frameTable = nullptr; },
        [](CBackground& t) { t.tileCount = 0; },
    };
    // Undamaged, these calls would draw four quads and one, so a count of 0 comes from the damage.
    // The fields are restored after each round so that a damage is tested on its own.
    for (size_t i = 0; i < damages.size(); ++i) {
        damages[i](*tileset);
        EXPECT_EQ(MapQuads({1, 1, 1, 1}, 4, 0), 0u) << "damage " << i;
        EXPECT_EQ(Quads([] { DrawTile(0, 1, 0, 0, 0, 0); }), 0u) << "damage " << i;
        tileset->tileColumns = 2;
        tileset->tileWidth = tileset->tileHeight = kDrawTile;
        tileset->frameCount = 4;
        tileset->frameTable = kDrawFrames;
        tileset->tileCount = 2;
    }
}
