// tileset_get_info and tileset_get_name on a builder-made tileset: its layout, the animated tiles
// with their frames, tiles that do not animate or have no frames, and a missing tileset.
#include "asset_test_support.h"

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/objects/struct_value.h"

#include <vector>

namespace {

// Loads a game with one hand-built animated tileset and reads back what the tileset builtins
// report about it. SetUp fills a flat frame table with moving, still and unused tiles; the tests
// fetch the info struct and look members up by name, with tile numbers as text keys in its nested
// frames struct. The first test covers the animated set, the second a missing id and a background
// without tiles.
class TilesetInfo : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        Game game = AssetGame();
        // frameLength is 1000 times the reported frame_length_ms: 125000 here comes back as 125.
        Background water{.name = "ts_water", .tilesetVersion = 2, .tileWidth = 16, .tileHeight = 8,
                         .horizontalSeparator = 2, .verticalSeparator = 1, .tileColumns = 4, .frameCount = 3,
                         .tileCount = 8, .frameLength = 125000};
        // One row of three frames per tile, eight tiles in all. A 0 ends a row's animation, so
        // rows left untouched have no frames.
        water.frames = std::vector<int32_t>(size_t(8 * 3), 0);
        // Writes from the start of the tile's row, so tile 5 fills entries 15 to 17. A shorter
        // list leaves trailing zeros: tile 2 becomes 3, 4, 0.
        auto set = [&](int32_t tile, std::vector<int32_t> frames) {
            for (size_t f = 0; f < frames.size(); ++f) water.frames[size_t(tile * 3) + f] = frames[f];
        };
        set(1, {1, 1, 1});  // still
        set(2, {3, 4});     // up to the first 0
        set(5, {5, 6, 7});
        set(6, {6});        // still
        // Appended after the game's own background 0, so the tests address this tileset as 1.
        game.backgrounds.push_back(water);
        LoadGame(game);
    }

    static double Member(RValue& object, const char* name)
    {
        const RValue* member = Struct_FindMember(&object, name);
        // No expected value is -999, so a missing member fails the comparison.
        return member != nullptr ? member->real : -999;
    }

    static std::vector<double> Frames(RValue& frames, const char* tile)
    {
        std::vector<double> out;
        const RValue* member = Struct_FindMember(&frames, tile);
        // A tile without an entry gives an empty list, because the null check is part of the loop
        // condition.
        for (int32_t i = 0; member != nullptr && i < ArrayValueLength(member); ++i) out.push_back(member->array->elements[i].real);
        return out;
    }
};

TEST_F(TilesetInfo, TheLayoutAndTheAnimatedTiles)
{
    RValue info = Call("tileset_get_info", {R(1)});
    ASSERT_EQ(RValueKind(&info), ValueKind_Object);
    struct Case {
        const char* member;
        double value;
    };
    for (const Case& c : {Case{"tile_width", 16}, Case{"tile_height", 8}, Case{"tile_horizontal_separator", 2},
                          Case{"tile_vertical_separator", 1}, Case{"tile_columns", 4}, Case{"tile_count", 8},
                          Case{"frame_count", 3}, Case{"frame_length_ms", 125}})
        EXPECT_EQ(Member(info, c.member), c.value) << c.member;
    RValue* frames = Struct_FindMember(&info, "frames");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(Frames(*frames, "5"), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(Frames(*frames, "2"), (std::vector<double>{3, 4}));
    // Tiles 0 and 7 have no frames, and tiles 1 and 6 show only themselves, so none of them gets a
    // member.
    for (const char* tile : {"0", "1", "6", "7"}) EXPECT_EQ(Struct_FindMember(frames, tile), nullptr) << tile;
    EXPECT_EQ(Text("tileset_get_name", {R(1)}), "ts_water");
}

TEST_F(TilesetInfo, AMissingTilesetHasNoInfoAndNoName)
{
    EXPECT_TRUE(IsUndefined(Call("tileset_get_info", {R(9)})));
    EXPECT_EQ(Text("tileset_get_name", {R(9)}), "<undefined>");
    RValue info = Call("tileset_get_info", {R(0)});
    ASSERT_EQ(RValueKind(&info), ValueKind_Object) << "a background without tiles still answers";
    RValue* frames = Struct_FindMember(&info, "frames");
    ASSERT_NE(frames, nullptr) << "the frames struct exists without animation";
}

}  // namespace
