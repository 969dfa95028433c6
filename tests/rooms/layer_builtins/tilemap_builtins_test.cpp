/*
 * Calls the tile word and tilemap builtins by name and checks what they return, store and print.
 * The tile word tests are plain bit arithmetic and set up no room. The tilemap tests work on a
 * running room, mostly with the map from RunningTilemap, whose checks rely on a grid of 10 by 10
 * cells, 16 pixels each, and a tileset of 8 tiles. A change to that shared map moves the expected
 * cells, limits and messages here.
 */
#include "layer_builtin_call.h"

#include <limits>

namespace {

// In the tile word cases it marks an argument that is not passed; in the pixel cases it is a real
// input.
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(TileWords, PackAndUnpackKeepEveryBitOutsideTheOneChanged)
{
    struct Case {
        const char* builtin;
        double word;
        double argument;
        double expected;
    };
    // The index is the low 19 bits, mirror is bit 28, flip bit 29 and rotate bit 30, so mirroring
    // 5 gives 268435456 + 5 = 268435461. Setting index 524288 writes bit 19, which reading the
    // index then drops, giving 0. Emptying clears just the index bits: 0x30000005 becomes
    // 0x30000000, and -1 becomes -524288, still signed.
    const Case cases[] = {
        {"tile_set_mirror", 5, 1, 268435461},
        {"tile_set_flip", 5, 1, 536870917},
        {"tile_set_rotate", 5, 1, 1073741829},
        {"tile_set_flip", 536870917, 0.5, 5},  // the flag must exceed 0.5
        {"tile_set_mirror", 268435461, 0, 5},
        {"tile_set_index", 0x10000005, 7, 0x10000007},
        {"tile_set_index", 0, 524288, 524288},  // the index is not masked
        {"tile_get_index", 524288, NaN, 0},
        {"tile_get_index", 268435461, NaN, 5},
        {"tile_get_mirror", 268435461, NaN, 1},
        {"tile_get_flip", 536870917, NaN, 1},
        {"tile_get_rotate", 1073741829, NaN, 1},
        {"tile_get_rotate", 5, NaN, 0},
        {"tile_set_empty", 0x30000005, NaN, 805306368},
        {"tile_set_empty", -1, NaN, -524288},
        {"tile_get_empty", 805306368, NaN, 1},
        {"tile_get_empty", 5, NaN, 0},
    };
    for (const Case& c : cases) {
        // NaN compares unequal even to itself, so isnan has to decide between one argument and
        // two.
        const double result = std::isnan(c.argument) ? Call(c.builtin, {c.word}) : Call(c.builtin, {c.word, c.argument});
        EXPECT_EQ(result, c.expected) << c.builtin << " " << c.word << " " << c.argument;
    }
}

TEST(TileWords, UnpackingReportsUnderTheTilemapName)
{
    Result result;
    const std::string printed = PrintedBy("tile_get_index", {}, &result);
    EXPECT_TRUE(ShowsError(printed, "tilemap_tile_get_index() - wrong number of arguments")) << printed;
    EXPECT_EQ(result.Real(), -1);
}

using Tilemaps = TilesetTest;

TEST_F(Tilemaps, CellsReadBackUnmaskedAndUnsignedAndStayInsideTheGrid)
{
    const int32_t id = RunningTilemap();
    // The word has its top bit set, above the int32 range, and must come back as 2147483651 and
    // not as a negative number.
    EXPECT_EQ(Call("tilemap_set", {id, double(0x80000003u), 2, 1}), 1);
    EXPECT_EQ(Call("tilemap_get", {id, 2, 1}), 2147483651.0);
    // The first cell outside on each of the four sides: reading gives -1 without a message, and
    // writing gives 0.
    for (const auto& [cx, cy] : {std::pair{10, 0}, {-1, 0}, {0, 10}, {0, -1}}) {
        Result result;
        EXPECT_EQ(PrintedBy("tilemap_get", {id, cx, cy}, &result), "");
        EXPECT_EQ(result.Real(), -1);
        EXPECT_EQ(Call("tilemap_set", {id, 1, cx, cy}), 0);
    }
}

TEST_F(Tilemaps, AnIndexPastTheTilesetIsRefusedUntilAMaskRemovesIt)
{
    const int32_t id = RunningTilemap();
    const double word = 8 | 0x10;  // index 24: past the 8 tiles
    Result stored;
    EXPECT_EQ(PrintedBy("tilemap_set", {id, 8, 0, 0}, &stored), "tilemap_set() - tile index outside tile set size\n");
    EXPECT_EQ(stored.Real(), 0);
    // Clearing 0x10 turns 24 into 8, and the valid indices end at 7.
    Call("tilemap_set_mask", {id, double(0x7FFFFFEF)});
    EXPECT_EQ(Call("tilemap_set", {id, word, 0, 0}), 0);  // index 8 is still one too many
    // This mask clears 0x8. Only both masks together bring 24 down to 0; the global one alone
    // would leave 16. The masks affect the check and not the stored word, which reads back as 24.
    Call("tilemap_set_global_mask", {double(0x7FFFFFF7)});
    EXPECT_EQ(Call("tilemap_set", {id, word, 0, 0}), 1);
    EXPECT_EQ(Call("tilemap_get", {id, 0, 0}), word);
    EXPECT_EQ(Call("tilemap_get_mask", {id}), double(0x7FFFFFEF));
    EXPECT_EQ(Call("tilemap_get_global_mask", {}), double(0x7FFFFFF7));
}

TEST_F(Tilemaps, ATilemapWithoutCellsIsReportedAndNeverRead)
{
    CRoom& room = Running({Layer{.name = "Tiles", .id = 7, .content = LayerEmpty{}}});
    // Built by hand with a size but no cells, so a builtin that trusted the size alone would read
    // through a missing array.
    auto* bare = static_cast<LayerTilemapElement*>(LayerPool_TakeElement(LayerElement_Tilemap));
    bare->tileset = 0;
    bare->width = bare->height = 4;
    const int32_t id = LayerAddElement(&room, room.layers.first, bare, true);
    EXPECT_TRUE(ShowsError(PrintedBy("tilemap_get", {id, 0, 0}), "tilemap_get() - tilemap element corrupted"));
    EXPECT_TRUE(ShowsError(PrintedBy("tilemap_clear", {id, 1}), "tilemap_clear() - tilemap element corrupted"));
    EXPECT_TRUE(ShowsError(PrintedBy("tilemap_get_at_pixel", {id, 1, 1}),
                           "tilemap_get_at_pixel() - tilemap element corrupted"));
    EXPECT_TRUE(ShowsError(PrintedBy("draw_tilemap", {id, 0, 0}), "draw_tilemap() - tilemap element corrupted"));
    EXPECT_EQ(PrintedBy("tilemap_set", {id, 1, 0, 0}), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
}

TEST_F(Tilemaps, PixelsMapToCellsThroughTheLayerOffsetAndOutsideIsRefused)
{
    const int32_t id = RunningTilemap();
    Call("tilemap_x", {id, 8});
    Call("layer_x", {"Tiles", 2});  // the grid starts at x 10
    struct Case {
        double px, py;
        double cx, cy;  // -1: outside
    };
    // Columns count from x 10: 25.9 is 15.9 pixels in and still column 0, 26 starts column 1, and
    // 170 is the first x past column 9. At 9.9 the offset is -0.1, which plain truncation would
    // wrongly put in column 0.
    const Case cases[] = {
        {10, 0, 0, 0},       {25.9, 15.9, 0, 0}, {26, 16, 1, 1},  {169.9, 159.9, 9, 9}, {170, 0, -1, -1},
        {10, 160, -1, -1},   {9.9, 0, -1, -1},   {10, -0.1, -1, -1}, {NaN, NaN, -1, -1}, {NaN, 5, -1, -1},
        {20, NaN, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {id, c.px, c.py}), c.cx) << c.px << "," << c.py;
        EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {id, c.px, c.py}), c.cy) << c.px << "," << c.py;
        // Writing must succeed for exactly the pixels that map to a cell; the 3 left in those
        // cells is read back below.
        EXPECT_EQ(Call("tilemap_set_at_pixel", {id, 3, c.px, c.py}), c.cx >= 0 ? 1 : 0) << c.px << "," << c.py;
    }
    EXPECT_EQ(Call("tilemap_get", {id, 0, 0}), 3);
    EXPECT_EQ(Call("tilemap_get_at_pixel", {id, 169, 159}), 3);
    // No tileset is found for 5, and without one there is no tile size to turn a pixel into a
    // cell.
    Call("tilemap_tileset", {id, 5});
    EXPECT_TRUE(ShowsError(PrintedBy("tilemap_get_at_pixel", {id, 10, 0}),
                           "tilemap_get_at_pixel() - could not find tileset for this map"));
    EXPECT_TRUE(Mentions(PrintedBy("tilemap_set_at_pixel", {id, 1, 10, 0}),
                         "\n\ntilemap_set_at_pixel() - could not find tileset for this map\n"));
}

TEST_F(Tilemaps, SizesBelowOneBecomeOneAndResizingKeepsTheLeftColumns)
{
    const int32_t id = RunningTilemap();
    // One value inside the five columns that are kept and one beyond them. The first sits in the
    // last row, so it also shows that rows are moved to the new width: cell 9 * 10 + 3 = 93
    // becomes 9 * 5 + 3 = 48.
    Call("tilemap_set", {id, 4, 3, 9});
    Call("tilemap_set", {id, 5, 7, 0});
    Call("tilemap_set_width", {id, 5});
    Call("tilemap_set_height", {id, 20});
    EXPECT_EQ(Call("tilemap_get", {id, 3, 9}), 4);
    EXPECT_EQ(Call("tilemap_get", {id, 7, 0}), -1);
    EXPECT_EQ(Call("tilemap_get", {id, 4, 19}), 0);
    Call("tilemap_set_width", {id, 0});
    EXPECT_EQ(Call("tilemap_get_width", {id}), 1);
}

TEST_F(Tilemaps, MadeTilemapsHaveAtLeastOneCellAndAGridPastTheLimitIsRefused)
{
    Running({Layer{.name = "Tiles", .id = 7, .content = LayerEmpty{}}});
    struct Case {
        double width, height;
        double cellsWide, cellsHigh;
    };
    for (const Case& c : {Case{-3, 4, 1, 4}, Case{0, 0, 1, 1}, Case{2, 3, 2, 3}}) {
        const double id = Call("layer_tilemap_create", {"Tiles", 0, 0, 0, c.width, c.height});
        ASSERT_GE(id, 0);
        EXPECT_EQ(Call("tilemap_get_width", {id}), c.cellsWide);
        EXPECT_EQ(Call("tilemap_get_height", {id}), c.cellsHigh);
        EXPECT_EQ(Call("tilemap_get", {id, c.cellsWide - 1, c.cellsHigh - 1}), 0);
    }
    const int32_t before = CurrentRoom->layers.first->elements.count;
    Result result;
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so a limit checked on a 32-bit product
    // would let this grid through.
    const std::string printed = PrintedBy("layer_tilemap_create", {"Tiles", 0, 0, 0, 65536, 65536}, &result);
    EXPECT_TRUE(Mentions(printed, "larger than")) << printed;
    EXPECT_EQ(result.Real(), -1);
    EXPECT_EQ(CurrentRoom->layers.first->elements.count, before);
}

TEST_F(Tilemaps, ClearWritesEveryCellAndLookupsByLayerNameFindOnlyNamedTilemaps)
{
    const int32_t id = RunningTilemap();
    Call("tilemap_clear", {id, 6});
    EXPECT_EQ(Call("tilemap_get", {id, 9, 9}), 6);
    EXPECT_EQ(Call("layer_tilemap_exists", {"Tiles", id}), 1);
    EXPECT_EQ(Call("layer_tilemap_get_id", {"Tiles"}), -1);  // made tilemaps have no name
    EXPECT_EQ(PrintedBy("layer_tilemap_get_id", {"Nowhere"}), "layer_tilemap_get_id() - specified tilemap not found\n");
}

TEST_F(Tilemaps, DrawTileRefusesAnIndexPastTheTileset)
{
    RunningTilemap();
    // Index 8 is the first past the 8 tiles; index 7 below is the last valid one and draws without
    // a message, even with -3 as the third argument.
    EXPECT_EQ(PrintedBy("draw_tile", {0, 8, 0, 0, 0}), "draw_tile() - tile index outside tile set count\n");
    EXPECT_EQ(PrintedBy("draw_tile", {3, 1, 0, 0, 0}), "draw_tile() - couldn't find specified tilemap\n");
    EXPECT_EQ(PrintedBy("draw_tile", {0, 7, -3, 0, 0}), "");
    EXPECT_EQ(PrintedBy("draw_tilemap", {12345, 0, 0}), "draw_tilemap() - couldn't find specified tilemap\n");
}

}  // namespace
