// Texture pages: every image lands once, whole, on one page of its set and apart from the others,
// the same way every time, and each page is as large as its images; a tileset's image keeps each tile where the runner looks for it, inside a
// border that repeats the tile's edge.
#include "gamedata/page_packer.h"
#include "gamedata/source_text.h"
#include "gamedata/tileset_source.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// An image's place on its page; right and bottom are one past its last pixel.
struct Box {
    int32_t page, left, top, right, bottom;
};

// Boxes on one page are apart when a gap of at least PageGap lies between them in one direction;
// they may overlap in the other. A box ending at 10 allows a neighbour from 10 + PageGap on.
bool Apart(const Box& a, const Box& b)
{
    return a.page != b.page || a.right + gamedata::PageGap <= b.left || b.right + gamedata::PageGap <= a.left ||
           a.bottom + gamedata::PageGap <= b.top || b.bottom + gamedata::PageGap <= a.top;
}

}  // namespace

TEST(PagePacker, PlacesEveryImageOnceInsideItsPageAndApartFromTheOthers)
{
    std::vector<gamedata::Image> images;
    // Spreads widths over 20 to 319 and heights over 10 to 209 without a random source: image 10
    // is 90 x 140.
    for (int i = 0; i < 60; ++i) images.emplace_back(20 + (i * 37) % 300, 10 + (i * 53) % 200);
    // Fills a whole page, the largest size accepted. It is given last, yet has to land on page 0.
    images.emplace_back(1024, 1024);
    std::vector<const gamedata::Image*> pointers;
    // The addresses are taken once the vector is complete; adding another image could move its
    // storage and leave them dangling.
    for (const gamedata::Image& image : images) pointers.push_back(&image);
    const std::vector<gamedata::Placement> placements = gamedata::PackImages(pointers);
    ASSERT_EQ(placements.size(), images.size());
    std::vector<Box> boxes;
    for (size_t i = 0; i < images.size(); ++i) {
        const gamedata::Placement& at = placements[i];
        boxes.push_back({at.page, at.x, at.y, at.x + images[i].width, at.y + images[i].height});
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(boxes.back().right, gamedata::PageSize);
        EXPECT_LE(boxes.back().bottom, gamedata::PageSize);
    }
    // Each pair is tested once, as Apart gives the same answer either way round.
    for (size_t a = 0; a < boxes.size(); ++a) {
        for (size_t b = a + 1; b < boxes.size(); ++b) EXPECT_TRUE(Apart(boxes[a], boxes[b])) << a << " and " << b;
    }
    EXPECT_EQ(placements.back().page, 0) << "the tallest image comes first";
    const std::vector<gamedata::Placement> again = gamedata::PackImages(pointers);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), placements.begin(),
                           [](const auto& x, const auto& y) { return x.page == y.page && x.x == y.x && x.y == y.y; }));
}

TEST(PagePacker, RefusesAnImageLargerThanAPage)
{
    // One pixel too wide; the height would fit easily.
    const gamedata::Image wide(1025, 4);
    EXPECT_THROW(gamedata::PackImages({&wide}), gamedata::SourceError);
}

TEST(PagePacker, EntriesPointAtTheirImagesPixels)
{
    gamedata::Image small(3, 2);
    // Marks the red byte of the bottom-right pixel, so that it can be found again on the decoded
    // page.
    small.Pixel(2, 1)[0] = 200;
    gamedata::Image tall(1, 5);
    datafile::Game game;
    // The second list gives the set of each image, here 0 for both, so they may share a page.
    gamedata::AddTexturePages({&small, &tall}, {0, 0}, game);
    ASSERT_EQ(game.texturePageEntries.size(), 2u);
    ASSERT_EQ(game.texturePages.size(), 1u);
    const datafile::TexturePageEntry& entry = game.texturePageEntries[0];
    // The tall image is placed first though it is given second, so the small one starts after its
    // single column and the gap.
    EXPECT_EQ(entry.sourceX, 1 + gamedata::PageGap);
    EXPECT_EQ(entry.sourceY, 0);
    EXPECT_EQ(entry.sourceWidth, 3);
    EXPECT_EQ(entry.boundingHeight, 2);
    EXPECT_EQ(game.texturePageEntries[1].sourceX, 0);
    EXPECT_EQ(game.texturePages[0].width, 1 + gamedata::PageGap + 3) << "the page ends at its images' edges";
    EXPECT_EQ(game.texturePages[0].height, 5);
    int32_t width = 0, height = 0;
    const std::vector<uint8_t>& data = game.texturePages[0].data;
    uint8_t* page = GR_Image_DecodeFioq(data.data(), uint32_t(data.size()), &width, &height);
    ASSERT_NE(page, nullptr) << "the runner reads the page";
    // Pixel (2, 1) of the image, moved by the entry's source position. The row offset uses the
    // decoded page width, not the width of the image.
    EXPECT_EQ(page[(size_t(entry.sourceY + 1) * width + entry.sourceX + 2) * 4], 200);
    MemoryManager_Free(page);
}

TEST(PagePacker, ImagesOfDifferentSetsNeverShareAPage)
{
    const gamedata::Image first(4, 3), second(5, 2), third(6, 1);
    datafile::Game game;
    // Set 0 holds just the second image and becomes page 0; the first and third are set 1 and
    // share page 1. The entries still follow the order of the images.
    gamedata::AddTexturePages({&first, &second, &third}, {1, 0, 1}, game);
    ASSERT_EQ(game.texturePages.size(), 2u);
    ASSERT_EQ(game.texturePageEntries.size(), 3u) << "one entry per image, in the order given";
    EXPECT_EQ(game.texturePageEntries[1].page, 0) << "set 0 comes first";
    EXPECT_EQ(game.texturePageEntries[0].page, 1);
    EXPECT_EQ(game.texturePageEntries[2].page, 1);
    EXPECT_EQ(game.texturePageEntries[2].sourceX, 4 + gamedata::PageGap);
    EXPECT_EQ(game.texturePages[0].width, 5);
    EXPECT_EQ(game.texturePages[1].width, 4 + gamedata::PageGap + 6);
}

TEST(TilesetImage, KeepsEachTileInsideARepeatedBorder)
{
    // Three tiles in 2 columns take two rows, leaving the last cell of the second row unused.
    gamedata::TilesetSource tileset{"ts", 2, {"empty", "a", "b"}, {}};
    for (int t = 0; t < 3; ++t) tileset.tiles.emplace_back(gamedata::TileSize, gamedata::TileSize);
    tileset.tiles[2].Pixel(0, 0)[0] = 9;    // the top-left pixel of tile 2
    tileset.tiles[2].Pixel(15, 15)[0] = 7;  // its bottom-right pixel
    const gamedata::Image image = gamedata::TilesetImage(tileset);
    // The distance from one tile to the next: the tile itself and a border on both sides.
    constexpr int32_t cell = gamedata::TileSize + 2 * gamedata::TileBorder;
    ASSERT_EQ(image.width, 2 * cell);
    ASSERT_EQ(image.height, 2 * cell);
    // Tile 2 is column 0 of row 1: its left edge at 0 * cell + border, its top at 1 * cell + border.
    const int32_t left = gamedata::TileBorder;
    const int32_t top = cell + gamedata::TileBorder;
    EXPECT_EQ(image.Pixel(left, top)[0], 9);
    // This is the outer corner of the cell, TileBorder pixels left of and above the tile's own
    // corner.
    EXPECT_EQ(image.Pixel(0, cell)[0], 9) << "the border's corner repeats the corner pixel";
    EXPECT_EQ(image.Pixel(left + 15, top + 15)[0], 7);
    // The opposite outer corner, in the last pixel row of the image, repeats the bottom-right
    // pixel in the same way.
    EXPECT_EQ(image.Pixel(cell - 1, 2 * cell - 1)[0], 7);
    // The neighbour of the marked pixel keeps its 0, so the corner's value spreads outwards into
    // the border and not into the tile.
    EXPECT_EQ(image.Pixel(left + 1, top)[0], 0);
}
