// sprite_save and sprite_save_strip on sprites added from an image file: the PNG files in the save
// area hold the frames' pixels, frames whose bitmaps are smaller than the sprite are saved without
// reading past them, and sprites without bitmaps write nothing.
#include "asset_test_support.h"

#include "datafile/png.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"
#include "io/sandbox/sandbox_folders.h"
#include "sprites/table/sprite.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t SavedBall = 1;  // "spr_ball", from the data file: no frames, no bitmaps
using PixelBytes = std::vector<uint8_t>;

// Four columns of two rows, each pixel of its own colour and alpha.
PixelBytes FourByTwo()
{
    // Pixel n has red n * 30 and alpha 255 - n, so red stays within a byte (210 at n = 7) and a
    // misplaced pixel or a lost alpha value shows up in a plain comparison. The top row holds
    // pixels 0 to 3, the bottom row 4 to 7.
    PixelBytes rgba;
    for (uint8_t pixel = 0; pixel < 8; ++pixel) rgba.insert(rgba.end(), {uint8_t(pixel * 30), 7, 9, uint8_t(255 - pixel)});
    return rgba;
}

// The columns [first, first + count) of an image `width` wide.
PixelBytes Columns(const PixelBytes& image, int32_t width, int32_t first, int32_t count)
{
    PixelBytes cut;
    // The row count follows from the byte count: 32 bytes / 4 / width 4 gives 2 rows. With first 2
    // and count 2 the copies start at bytes 8 and 24 and take 8 bytes each. The caller must keep
    // first + count within the width.
    for (size_t row = 0; row < image.size() / 4 / size_t(width); ++row) {
        const auto start = image.begin() + std::ptrdiff_t((row * width + first) * 4);
        cut.insert(cut.end(), start, start + count * 4);
    }
    return cut;
}

}  // namespace

// Each test gets a two-frame sprite, cut from a 4 by 2 PNG written during set-up, and a save area
// inside the test's own folder. The tests save through the builtins and decode the resulting files
// again, so they compare pixels and not PNG bytes.
class SpriteSaveBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        const char* previous = std::getenv("XDG_DATA_HOME");
        // The text is copied before setenv runs, because setenv may invalidate the pointer that
        // getenv returned.
        if (previous != nullptr) savedXdg = previous;
        // The variable must point at the test folder before the game loads and the save folder is
        // reset.
        setenv("XDG_DATA_HOME", (folder / "user").c_str(), 1);
        LoadGame(AssetGame());
        SaveFolder_Reset();
        WriteImageFile(folder / "strip.png", datafile::EncodePng(4, 2, FourByTwo()));
        // Two frames from a four-pixel strip make each frame 2 by 2.
        strip = int32_t(Number("sprite_add", {String("strip.png"), R(2), R(0), R(0), R(0), R(0)}));
        // A fatal failure in SetUp makes the test body be skipped, so no test runs with a negative
        // sprite index.
        ASSERT_GE(strip, 0);
    }

    void TearDown() override
    {
        if (savedXdg.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        AssetBuiltinTest::TearDown();
    }

    // The saved image's pixels with its size, or nothing when the file is missing or no PNG.
    PixelBytes Saved(const char* name, int32_t* width, int32_t* height) const
    {
        std::ifstream file(GetSavePrePend() + name, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(file), {});
        const uint8_t* pixels = GR_Image_DecodeToRGBA(bytes.data(), uint32_t(bytes.size()), width, height, false);
        PixelBytes result;
        // The pixels are copied out before the reader is freed, and the size is used only when
        // decoding succeeded.
        if (pixels != nullptr) result.assign(pixels, pixels + size_t(*width) * size_t(*height) * 4);
        GR_Image_FreeReader();
        return result;
    }

    int32_t strip = -1;
    std::string savedXdg;
};

TEST_F(SpriteSaveBuiltins, AFrameAndTheStripReadBackWithTheirPixels)
{
    // Frame 1 is the right half of the strip, columns 2 and 3.
    Call("sprite_save", {R(strip), R(1), String("frames/one.png")});
    int32_t width = 0, height = 0;
    EXPECT_EQ(Saved("frames/one.png", &width, &height), Columns(FourByTwo(), 4, 2, 2));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);

    Call("sprite_save_strip", {R(strip), String("strip_out.png")});
    EXPECT_EQ(Saved("strip_out.png", &width, &height), FourByTwo());
    EXPECT_EQ(width, 4);
}

TEST_F(SpriteSaveBuiltins, BitmapsSmallerThanTheSpriteAreSavedAtTheirOwnSize)
{
    CSprite* sprite = Sprite_GetByIndex(strip);
    // Only the sprite's own size changes to 3 by 3; its bitmaps remain 2 by 2.
    sprite->width = 3;
    sprite->height = 3;

    Call("sprite_save", {R(strip), R(0), String("small.png")});
    int32_t width = 0, height = 0;
    EXPECT_EQ(Saved("small.png", &width, &height), Columns(FourByTwo(), 4, 0, 2));
    EXPECT_EQ(width, 2);

    Call("sprite_save_strip", {R(strip), String("cells.png")});
    const PixelBytes cells = Saved("cells.png", &width, &height);
    // Two cells of the sprite's size, 3 by 3, stand side by side. These checks are fatal because
    // the slicing below relies on a 6 by 3 image.
    ASSERT_EQ(width, 6);
    ASSERT_EQ(height, 3);
    const PixelBytes black = {0, 0, 0, 255};
    for (int32_t cell = 0; cell < 2; ++cell) {
        // The two columns a bitmap covers hold 24 bytes over three rows: the first 16 are the
        // frame's pixels, the last 8 the uncovered bottom row. That row and the cell's third
        // column must be opaque black.
        const PixelBytes drawn = Columns(cells, 6, cell * 3, 2);
        EXPECT_EQ(PixelBytes(drawn.begin(), drawn.begin() + 16), Columns(FourByTwo(), 4, cell * 2, 2)) << cell;
        EXPECT_EQ(PixelBytes(drawn.begin() + 16, drawn.end()), (PixelBytes{0, 0, 0, 255, 0, 0, 0, 255})) << cell;
        EXPECT_EQ(Columns(cells, 6, cell * 3 + 2, 1), (PixelBytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255})) << cell;
    }
}

TEST_F(SpriteSaveBuiltins, SpritesWithoutBitmapsWriteNothing)
{
    const int32_t framesWithoutBitmaps = Sprite_CreateEmpty();
    Sprite_GetByIndex(framesWithoutBitmaps)->frameCount = 2;
    struct Case {
        const char* builtin;
        std::initializer_list<RValue> arguments;
        const char* printed;
    };
    // The strip has frames 0 and 1, so frame 2 is one past the end. An empty expected text means
    // the call must print nothing at all, as the comparison is exact.
    const Case cases[] = {
        {"sprite_save", {R(SavedBall), R(0), String("ball.png")}, "sprite_save() failed - no bitmap data available\n"},
        {"sprite_save", {R(strip), R(2), String("ball.png")}, "sprite_save() failed - no bitmap data available\n"},
        {"sprite_save_strip", {R(framesWithoutBitmaps), String("ball.png")},
            "sprite_save_strip() failed - Missing bitmap data\n"},
        {"sprite_save_strip", {R(SavedBall), String("ball.png")}, ""},
        {"sprite_save_strip", {R(99), String("ball.png")}, ""},
        {"sprite_save_strip", {R(strip), String("")}, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Call(c.builtin, c.arguments);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.builtin;
    }
    EXPECT_FALSE(std::filesystem::exists(GetSavePrePend() + "ball.png"));
}
