// The room picture shows the tiles where the tilemap puts them, the instances' and the asset
// layers' sprites placed by their origins, and outlines the colliders and the starting view.
#include "gamedata/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Leaves the other fields at their defaults; the frames are stored apart, in
// GameSources::spriteFrames at the same index as the sprite.
gamedata::SpriteSource SpriteSourceNamed(std::string name, int32_t originX = 0, int32_t originY = 0)
{
    gamedata::SpriteSource sprite;
    sprite.name = std::move(name);
    sprite.originX = originX;
    sprite.originY = originY;
    return sprite;
}

}  // namespace

TEST(RoomPicture, ShowsTilesCollidersAndTheStartingView)
{
    gamedata::GameSources sources;
    // The order matters: the instances below name their objects by index, 0 for the collider and 1
    // for the lamp.
    sources.objects.push_back(gamedata::ObjectSource{{.name = "obj_box_collider"}, {}});
    sources.objects.push_back(gamedata::ObjectSource{{.name = "obj_lamp", .sprite = 0}, {}});
    sources.sprites.push_back(SpriteSourceNamed("spr_lamp", 1, 1));
    sources.spriteFrames.push_back({gamedata::Image(2, 2)});
    // Sets all four channels to 255, so the lamp is opaque white.
    std::fill(sources.spriteFrames[0][0].rgba.begin(), sources.spriteFrames[0][0].rgba.end(), 255);
    gamedata::TilesetSource tileset{"ts", 8, {"empty", "red"}, {}};
    tileset.tiles.emplace_back(gamedata::TileSize, gamedata::TileSize);
    tileset.tiles.emplace_back(gamedata::TileSize, gamedata::TileSize);
    // Tile 1 becomes opaque red, while tile 0 stays as constructed and has to show as transparent.
    for (int32_t y = 0; y < gamedata::TileSize; ++y) {
        for (int32_t x = 0; x < gamedata::TileSize; ++x) {
            tileset.tiles[1].Pixel(x, y)[0] = 200;
            tileset.tiles[1].Pixel(x, y)[3] = 255;
        }
    }
    sources.tilesets.push_back(tileset);
    gamedata::RoomSource room;
    room.room.width = 64;
    room.room.height = 32;
    // The tilemap is 4 cells wide and 2 high, listed row by row. Its single 1 is the second cell,
    // so red covers x 16 to 31 and y 0 to 15.
    room.room.layers.push_back(
        {.name = "floor", .depth = 1000, .content = datafile::LayerTilemap{0, 4, 2, {0, 1, 0, 0, 0, 0, 0, 0}}});
    room.room.layers.push_back({.name = "signs", .depth = 100,
                                .content = datafile::LayerAssets{.sprites = std::vector<datafile::LayerSprite>{{.sprite = 0, .x = 6, .y = 26}}}});
    room.room.instances.push_back({.x = 32, .y = 16, .object = 0, .id = 1, .xscale = 2});
    // The origin scales with the sprite: the left edge is 50 - 1 * 2 = 48, and the doubled width
    // of 4 reaches x = 51. Vertically it is unscaled, from 4 - 1 = 3 to 4.
    room.room.instances.push_back({.x = 50, .y = 4, .object = 1, .id = 2, .xscale = 2});
    // The view is as large as the room, so its frame runs along the picture's edges.
    room.room.views.push_back({.enabled = true, .viewX = 0, .viewY = 0, .viewWidth = 64, .viewHeight = 32});
    sources.rooms.push_back(room);
    const gamedata::Image picture = gamedata::RoomPicture(sources, 0);
    ASSERT_EQ(picture.width, 64);
    EXPECT_EQ(picture.Pixel(20, 8)[0], 200) << "tile 1 lies in cell 1 of row 0";
    EXPECT_EQ(picture.Pixel(4, 8)[3], 0) << "tile 0 is empty";
    EXPECT_EQ(picture.Pixel(40, 16)[0], 255) << "the collider's top edge";
    // Alpha 0 a few pixels below the top edge shows that colliders are outlined and not filled.
    EXPECT_EQ(picture.Pixel(40, 20)[3], 0) << "inside the collider";
    EXPECT_EQ(picture.Pixel(10, 0)[1], 220) << "the view's frame";
    EXPECT_EQ(picture.Pixel(48, 3)[2], 255) << "the lamp's left edge, its origin scaled with it";
    EXPECT_EQ(picture.Pixel(51, 4)[2], 255) << "the lamp's right edge";
    EXPECT_EQ(picture.Pixel(52, 4)[3], 0) << "beside the lamp";
    // At (6, 26) with the origin (1, 1) and no scaling, the 2 x 2 sprite covers x 5 to 6 and y 25
    // to 26; (7, 27) is the first pixel diagonally outside.
    EXPECT_EQ(picture.Pixel(5, 25)[2], 255) << "the asset layer's lamp, placed by its origin";
    EXPECT_EQ(picture.Pixel(6, 26)[2], 255);
    EXPECT_EQ(picture.Pixel(7, 27)[3], 0) << "beside it";
}

namespace {

gamedata::Image Filled(int32_t width, int32_t height, gamedata::Colour colour)
{
    gamedata::Image image(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) std::copy(colour.begin(), colour.end(), image.Pixel(x, y));
    }
    return image;
}

// Where the sheet shows this colour: the count of pixels and the first one, row by row.
struct Found {
    int32_t count = 0;
    // Stays -1 when the colour does not occur.
    int32_t x = -1, y = -1;
};

Found Find(const gamedata::Image& sheet, gamedata::Colour colour)
{
    Found found;
    for (int32_t y = 0; y < sheet.height; ++y) {
        for (int32_t x = 0; x < sheet.width; ++x) {
            // All four channels must match exactly, so a blended or differently transparent pixel
            // does not count.
            if (!std::equal(colour.begin(), colour.end(), sheet.Pixel(x, y))) continue;
            // Only the first match enters the branch, because the count is compared before it goes
            // up. Storing 1 there repeats the new count and adds the position; later matches just
            // raise the count.
            if (found.count++ == 0) found = {1, x, y};
        }
    }
    return found;
}

}  // namespace

// Each sprite in index order under its label, its frames side by side at twice their size.
TEST(SpriteSheet, ShowsEveryFrameTwiceAsLargeUnderALabel)
{
    // No frame is white, so the white pixels found further down belong to the labels.
    const gamedata::Colour red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255}, white{255, 255, 255, 255};
    gamedata::GameSources sources;
    // The middle slot is empty and has an empty list of frames, which keeps both lists aligned by
    // index.
    sources.sprites = {SpriteSourceNamed("spr_red"), std::nullopt, SpriteSourceNamed("spr_two")};
    sources.spriteFrames = {{Filled(2, 3, red)}, {}, {Filled(1, 1, green), Filled(1, 1, blue)}};
    const gamedata::Image sheet = gamedata::SpriteSheet(sources);
    const Found r = Find(sheet, red), g = Find(sheet, green), b = Find(sheet, blue);
    // Doubling 2 x 3 in both directions gives 4 x 6 = 24 pixels; a single pixel becomes 2 x 2 = 4.
    EXPECT_EQ(r.count, 24);
    EXPECT_EQ(g.count, 4);
    EXPECT_EQ(b.count, 4);
    // The red frame is 6 rows high on the sheet, so r.y + 6 is the first row below it; green has
    // to start lower still, leaving space for its label.
    EXPECT_GT(g.y, r.y + 6) << "the second sprite lies below the first";
    EXPECT_EQ(b.y, g.y);
    // Green covers the columns g.x and g.x + 1, so blue must start to the right of both.
    EXPECT_GT(b.x, g.x + 1) << "frames side by side";
    const Found label = Find(sheet, white);
    EXPECT_GT(label.count, 20);
    EXPECT_LT(label.y, r.y) << "the label over the frames";
}
