// draw_tilemap drawn for real on OpenGL, headless: each cell's tile shows mirrored, flipped and
// turned as its word says, and a cell naming a tile past the tileset shows nothing.
#include "gfx/support/gl_graphics_support.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/textures/texture_table.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/background.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"

#include <initializer_list>
#include <vector>

namespace {

constexpr uint32_t Red = 0xFF0000FF, Green = 0xFF00FF00, Blue = 0xFFFF0000, White = 0xFFFFFFFF;
constexpr uint32_t Black = 0xFF000000;
constexpr int32_t Tile = 4;
constexpr uint32_t Mirror = 1u << 28, Flip = 1u << 29, Rotate = 1u << 30;
// Tile 1 shows image 1; tile 0 is the empty cell.
constexpr int32_t Frames[] = {0, 1};

double CallLayerBuiltin(const char* name, std::initializer_list<double> numbers)
{
    int32_t index = -1;
    if (!Function_Find("layer_create", &index)) LayerModule_RegisterBuiltins();
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue> values;
    for (double number : numbers) values.push_back(RValue_Real(number));
    std::vector<RValue*> pointers;
    for (RValue& value : values) pointers.push_back(&value);
    RValue result = RValue_Real(0);
    CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
    return result.real;
}

class TilemapDrawing : public GlGraphics {
protected:
    void SetUp() override
    {
        GlGraphics::SetUp();
        // Image 0 black, image 1 in quadrants: red, green over blue, white.
        std::vector<uint32_t> pixels(size_t(2 * Tile) * Tile, Black);
        for (int32_t y = 0; y < Tile; ++y)
            for (int32_t x = 0; x < Tile; ++x)
                pixels[size_t(y * 2 * Tile + Tile + x)] = y < 2 ? (x < 2 ? Red : Green) : (x < 2 ? Blue : White);
        auto* tileset = new CBackground();
        tileset->width = 2 * Tile;
        tileset->height = Tile;
        tileset->textureId = GR_Texture_CreateFromData(2 * Tile, Tile, reinterpret_cast<const uint8_t*>(pixels.data()),
                                                       uint32_t(pixels.size() * 4));
        tileset->tileWidth = tileset->tileHeight = Tile;
        tileset->tileColumns = 2;
        tileset->tileCount = 2;
        tileset->frameCount = 1;
        tileset->frameTable = Frames;
        Background_SetSlot(0, tileset, "ts_quadrants");
        layer_ = LayerCreate(&room_, 0, "Tiles");
        CurrentRoom = &room_;
    }

    void TearDown() override
    {
        LayerDestroy(&room_, layer_->id);
        CurrentRoom = nullptr;
        Background_FreeAll();
        GR_Texture_FreeAll();
        GlGraphics::TearDown();
    }

    CRoom room_;
    RoomLayer* layer_ = nullptr;
};

TEST_F(TilemapDrawing, EachCellShowsItsTileTurnedAsItsWordSays)
{
    const double map = CallLayerBuiltin("layer_tilemap_create", {double(layer_->id), 0, 0, 0, 3, 2});
    ASSERT_GE(map, 0);
    const uint32_t words[2][3] = {{1, 1 | Mirror, 1 | Flip}, {1 | Rotate, 0, 1 | Mirror | Flip}};
    for (int32_t cy = 0; cy < 2; ++cy)
        for (int32_t cx = 0; cx < 3; ++cx)
            CallLayerBuiltin("tilemap_set", {map, double(words[cy][cx]), double(cx), double(cy)});
    // tilemap_set refuses a tile past the tileset's count, but room data or a clear may hold one.
    static_cast<LayerTilemapElement*>(LayerElementFindById(&room_, int32_t(map), nullptr))->cells[4] = 2;

    GR_Clear(Black, 1.0f, 0, 1);
    CallLayerBuiltin("draw_tilemap", {map, 4, 8});
    const std::vector<uint32_t> pixels = Pixels();
    // The top-left and top-right pixel of each cell, cell (cx, cy) at (4 + 4cx, 8 + 4cy).
    auto corners = [&](int32_t cx, int32_t cy) {
        const uint32_t left = uint32_t(4 + Tile * cx), top = uint32_t(8 + Tile * cy);
        return std::pair{At(pixels, left, top), At(pixels, left + Tile - 1, top)};
    };
    EXPECT_EQ(corners(0, 0), std::pair(Red, Green)) << "as it stands";
    EXPECT_EQ(corners(1, 0), std::pair(Green, Red)) << "mirrored";
    EXPECT_EQ(corners(2, 0), std::pair(Blue, White)) << "flipped";
    EXPECT_EQ(corners(0, 1), std::pair(Blue, Red)) << "turned a quarter clockwise";
    EXPECT_EQ(corners(1, 1), std::pair(Black, Black)) << "a tile past the tileset";
    EXPECT_EQ(corners(2, 1), std::pair(White, Blue)) << "mirrored and flipped: a half turn";
    EXPECT_EQ(At(pixels, 3, 8), Black);
}

}  // namespace
