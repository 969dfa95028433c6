// TBitmap strides and blocks, the one-image loader, and CBitmap32 conversions, background
// removal with colour bleeding and smoothing, bounds, sub-rectangles and resizing.
#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/memory/memory_manager.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Copies the pixels out so they can be compared as values. GetPixelData reports its size in bytes,
// so dividing by 4 gives the pixel count; a bitmap of zero area reports 0 and yields an empty
// vector.
std::vector<uint32_t> PixelsOf(const CBitmap32& bitmap)
{
    int32_t bytes = 0;
    const uint32_t* pixels = bitmap.GetPixelData(&bytes);
    return std::vector<uint32_t>(pixels, pixels + bytes / 4);
}

// A TBitmap of 32-bit pixels through the one-image loader.
std::unique_ptr<IBitmap> FrameBitmap(const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    // The loader dies when this returns, and so may the caller's pixel vector, so the frame handed
    // back has to live without either. Frame 0 is the only one; asking for frame 1 gives null.
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels.data(), width, height));
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    return std::unique_ptr<IBitmap>(loader->GetFrame(0));
}

TEST(TBitmapTest, StridesRoundPackedRowsUpToWholeBytes)
{
    // Ten pixels make the rounding visible: at one bit each they need 10 bits, so 2 bytes, and at
    // four bits 40 bits, exactly 5. The strides of 2, 5 and 10 also show that rows are not padded
    // to four bytes.
    const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {2, 5}, {3, 10}, {4, 20}, {5, 20}, {6, 30}, {7, 40}, {9, 40}};
    for (auto [format, stride] : cases) {
        std::unique_ptr<TBitmap> bitmap(TBitmap_Create());
        bitmap->SetWidth(10);
        bitmap->SetFormat(format);
        EXPECT_EQ(bitmap->Stride(), stride) << format;
    }
}

TEST(TBitmapTest, LockMakesAZeroedBlockAndAttachRefusesAHeaderThatOverrunsIt)
{
    std::unique_ptr<TBitmap> bitmap(TBitmap_Create());
    bitmap->SetWidth(3);
    bitmap->SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // Lock is asked for row 1, so the row pointer lies one stride past the returned start of the
    // pixels. No format was set, and 3 pixels in 12 bytes show the default is 32-bit. Byte 23 is
    // the last of the two rows.
    uint8_t* pixels = bitmap->Lock(1, &row, &stride);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(row, pixels + 12);
    EXPECT_EQ(pixels[23], 0);

    std::unique_ptr<IBitmap> frame = FrameBitmap({1, 2, 3, 4}, 2, 2);
    std::unique_ptr<TBitmap> liar(TBitmap_Create());
    uint32_t size = 0;
    // The block holds header and pixels together, so one edited byte makes the header disagree
    // with the size passed along with it.
    const uint8_t* block = static_cast<TBitmap*>(frame.get())->Block(&size);
    auto* copy = static_cast<uint8_t*>(MM_Alloc(size, false));
    std::memcpy(copy, block, size);
    copy[20] = 200;  // height 200 rows in a block of two
    // A refused block must leave the bitmap empty but usable: the height stays 0, and the CopyFrom
    // below still fills the same object.
    EXPECT_FALSE(liar->Attach(copy, size));
    EXPECT_EQ(liar->GetHeight(), 0);
    liar->CopyFrom(frame.get());
    EXPECT_EQ(liar->GetWidth(), 2);
    EXPECT_EQ(liar->GetFormat(), 7);
}

TEST(CBitmap32Test, ConversionsKeepOrDropAlpha)
{
    std::unique_ptr<IBitmap> frame = FrameBitmap({0x00112233, 0x00445566}, 2, 1);
    CBitmap32 rgb, kept;
    // Both read the same frame, whose alpha is 0: InitFromBitmap forces it to 255, while
    // InitFromImage with a true last argument keeps it.
    rgb.InitFromBitmap(frame.get(), false, false);
    kept.InitFromImage(frame.get(), false, false, true);
    EXPECT_THAT(PixelsOf(rgb), ElementsAre(0xFF112233, 0xFF445566));
    EXPECT_THAT(PixelsOf(kept), ElementsAre(0x00112233, 0x00445566));
    std::unique_ptr<TBitmap> gray(TBitmap_Create());
    gray->SetFormat(3);
    CBitmap32 none;
    none.InitFrom32Bit(gray.get(), false, false);
    EXPECT_FALSE(none.IsValid());
    // Going out through ToTBitmap and back in through InitFrom32Bit must not make the pixels
    // opaque, so the zero alpha has to survive both steps.
    std::unique_ptr<TBitmap> back(kept.ToTBitmap());
    CBitmap32 again;
    again.InitFrom32Bit(back.get(), false, false);
    EXPECT_THAT(PixelsOf(again), ElementsAre(0x00112233, 0x00445566));
}

TEST(CBitmap32Test, TheBackgroundGoesAndItsPixelsTakeANeighboursColour)
{
    constexpr uint32_t M = 0xFFFF00FF, R = 0xFF0000FF, G = 0xFF00FF00;
    // R M M
    // M G M   (the bottom-left magenta is the key)
    std::unique_ptr<IBitmap> frame = FrameBitmap({R, M, M, M, G, M}, 3, 2);
    // The second argument turns background removal on and the third turns smoothing on; the three
    // bitmaps here take them in different combinations.
    CBitmap32 keyed;
    keyed.InitFromBitmap(frame.get(), true, false);
    // (1,0) takes red from its left; (2,0) finds only transparent neighbours (a received colour
    // is not passed on) and keeps magenta; (0,1) takes green from its right, (2,1) from its left.
    EXPECT_THAT(PixelsOf(keyed), ElementsAre(R, 0x000000FF, 0x00FF00FF, 0x0000FF00, G, 0x0000FF00));
    CBitmap32 smoothed;
    smoothed.InitFromBitmap(frame.get(), true, true);
    std::vector<uint32_t> pixels = PixelsOf(smoothed);
    // Each transparent neighbour costs 32 of alpha, diagonals included: 255 - 2 * 32 = 191 for
    // red, and 255 - 4 * 32 = 127 for green, one of whose four is the diagonal (2,0). Places
    // outside the bitmap do not count, or red in the corner would lose more.
    EXPECT_EQ(pixels[0] >> 24, 191u);  // red touches two transparent pixels
    EXPECT_EQ(pixels[4] >> 24, 127u);  // green touches four
    CBitmap32 untouched;
    // Without removal nothing is transparent, so smoothing has no edge to soften and the magenta
    // stays.
    untouched.InitFromBitmap(frame.get(), false, true);
    EXPECT_THAT(PixelsOf(untouched), ElementsAre(R, M, M, M, G, M));
}

TEST(CBitmap32Test, BoundsSubRectanglesResizeAndFill)
{
    CBitmap32 clear;
    std::vector<uint32_t> transparent(16 * 8, 0);
    std::unique_ptr<IBitmap> frame = FrameBitmap(transparent, 16, 8);
    clear.InitFrom32Bit(frame.get(), false, false);
    // With no opaque pixel the bounds come back inverted, left and top on the last column and row
    // and right at 0, so left > right marks an empty result.
    OpaqueBounds bounds = clear.GetOpaqueBounds();
    EXPECT_EQ(bounds.left, 15);
    EXPECT_EQ(bounds.top, 7);
    EXPECT_EQ(bounds.right, 0);

    CBitmap32 filled;
    // A size of 0 by 0 still gives one pixel here. The fill colour has its red and blue bytes
    // swapped and its alpha set to 255.
    filled.InitFilled(0, 0, 0x00112233);
    EXPECT_THAT(PixelsOf(filled), ElementsAre(0xFF332211));

    std::vector<uint32_t> grid(16);
    // Each pixel carries its own index, y * 4 + x, so the part taken from (1,2) must begin with 2
    // * 4 + 1 = 9.
    for (uint32_t i = 0; i < 16; ++i) grid[i] = 0xFF000000 | i;
    CBitmap32 source;
    std::unique_ptr<IBitmap> gridFrame = FrameBitmap(grid, 4, 4);
    source.InitFrom32Bit(gridFrame.get(), false, false);
    CBitmap32 part, outside;
    part.InitSubRect(source, 1, 2, 3, 2);
    EXPECT_THAT(PixelsOf(part), ElementsAreArray({grid[9], grid[10], grid[11], grid[13], grid[14], grid[15]}));
    // Columns 2 to 4 would run past a width of 4; the request is refused outright, not clipped.
    outside.InitSubRect(source, 2, 0, 3, 1);
    EXPECT_FALSE(outside.IsValid());
    CBitmap32 small;
    small.InitCopy(source);
    small.Resize(2, 2);
    // Halving picks pixels without blending: target (x, y) reads source (2x, 2y), hence 0, 2, 8
    // and 10.
    EXPECT_THAT(PixelsOf(small), ElementsAre(grid[0], grid[2], grid[8], grid[10]));
    int32_t bytes = 0;
    small.GetPixelData(&bytes);
    EXPECT_EQ(bytes, 16);
    small.Resize(4, 4);
    // Growing again starts from the four pixels that were left, so each becomes a 2 by 2 block and
    // the dropped ones do not return.
    EXPECT_THAT(PixelsOf(small), ElementsAre(grid[0], grid[0], grid[2], grid[2], grid[0], grid[0], grid[2], grid[2],
                                     grid[8], grid[8], grid[10], grid[10], grid[8], grid[8], grid[10], grid[10]));
}

// A bitmap may have no pixels at all; copying one, or a part of one, gives the same empty size.
TEST(CBitmap32Test, ZeroAreaBitmapsCopyToZeroAreaBitmaps)
{
    CBitmap32 source;
    source.InitFilled(3, 2, 0);
    // Either side may be zero on its own, and the other must be kept: 0 by 2 may not collapse to 0
    // by 0.
    for (auto [width, height] : {std::pair{0, 0}, std::pair{0, 2}, std::pair{3, 0}}) {
        CBitmap32 empty, copy, part;
        empty.InitSubRect(source, 0, 0, width, height);
        copy.InitCopy(empty);
        part.InitSubRect(empty, 0, 0, width, height);
        for (const CBitmap32* bitmap : {&empty, &copy, &part}) {
            EXPECT_TRUE(bitmap->IsValid());
            EXPECT_EQ(bitmap->GetWidth(), width);
            EXPECT_EQ(bitmap->GetHeight(), height);
            EXPECT_TRUE(PixelsOf(*bitmap).empty());
        }
        CBitmap32 grown;
        grown.InitSubRect(source, 0, 0, width, height);
        grown.Resize(4, 3);
        EXPECT_EQ(grown.GetWidth(), 4);
        EXPECT_EQ(PixelsOf(grown), std::vector<uint32_t>(12, 0u)) << "a stretched nothing is clear";
        // The TBitmap has to carry the size even with no pixel bytes behind it, or the trip back
        // would lose the side that is not zero.
        std::unique_ptr<TBitmap> back(empty.ToTBitmap());
        CBitmap32 again;
        again.InitFrom32Bit(back.get(), false, false);
        EXPECT_EQ(again.GetWidth(), width);
        EXPECT_EQ(again.GetHeight(), height);
    }
}

}  // namespace
