// GIFs encoded frame by frame from pixel words: the slot table, the fixed palette and its
// background, frames larger than their surface, the blocks every frame carries (read back with
// giflib's reader), learned palettes of small frames, and the sizes a GIF refuses.
#include "stdlib/gif_recording/gif_recording.h"
#include "stdlib/gif_recording/neuquant.h"

#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pixel words hold red in the lowest byte, then green, blue and alpha, so 0xFF0000FF is opaque
// red.
constexpr uint32_t kRed = 0xFF0000FF, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kBlue = 0xFFFF0000;

// The finished GIF's bytes.
std::string Finish(int32_t id)
{
    const int32_t buffer = Gif_Finish(id);
    // A refused finish gives an empty string, which the tests check with empty(). Otherwise the
    // bytes are copied out before the buffer is freed.
    if (buffer < 0) return "";
    const IBuffer* bytes = Buffer_Get(buffer);
    std::string text(reinterpret_cast<const char*>(bytes->data), size_t(bytes->usedSize));
    Buffer_Free(buffer);
    return text;
}

// The reader's position in bytes it does not own; the string must outlive the reading.
struct Reading {
    const std::string* bytes;
    size_t at = 0;
};

// giflib's read callback: copies up to length bytes and moves the position on. At the end of the
// data it returns a shorter count, which giflib takes as a failed read.
int ReadFrom(GifFileType* gif, GifByteType* out, int length)
{
    auto* reading = static_cast<Reading*>(gif->UserData);
    const size_t count = std::min(size_t(length), reading->bytes->size() - reading->at);
    std::memcpy(out, reading->bytes->data() + reading->at, count);
    reading->at += count;
    return int(count);
}

// The whole GIF as giflib's reader takes it; the caller closes it.
GifFileType* Slurp(const std::string& bytes)
{
    // This lives only until the function returns. DGifSlurp has read the whole GIF by then, so
    // callers may inspect and close the result but must not read more through it.
    Reading reading{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reading, ReadFrom, &error);
    if (gif == nullptr) return nullptr;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    return gif;
}

// Closing also frees the saved images and colour maps, so references into them must not be used
// afterwards.
void Close(GifFileType* gif)
{
    int error = 0;
    DGifCloseFile(gif, &error);
}

class GifRecording : public testing::Test {
protected:
    void TearDown() override
    {
        // Slots and buffers live in shared tables. Emptying them lets the slot test count on ids
        // starting at 0.
        Gif_FreeAll();
        Buffer_FreeAll();
    }
};

TEST_F(GifRecording, TheFixedPaletteTakesThreeBitsOfRedAndGreenAndTwoOfBlue)
{
    // Red fills the top three bits, green the next three and blue the lowest two. For 0x808080 red
    // and green are 128 / 32 = 4 and blue is 128 / 64 = 2, so the index is 4 * 32 + 4 * 4 + 2 =
    // 146.
    struct Case {
        uint32_t colour;
        uint8_t index;
    } cases[] = {{0xFF0000, 3}, {0x0000FF, 224}, {kRed, 224}, {kWhite, 255}, {kBlack, 0}, {0x808080, 4 * 32 + 4 * 4 + 2}};
    for (const Case& row : cases) EXPECT_EQ(Gif_FixedIndex(row.colour), row.index) << std::hex << row.colour;

    const int32_t id = Gif_Open(64, 64, 0xFF0000);
    Gif_AddFrame(id, &kRed, 1, 1, 0, 0, 0, false);
    GifFileType* gif = Slurp(Finish(id));
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->SBackGroundColor, 3);
    const GifColorType& reddest = gif->SColorMap->Colors[224];
    // Entry 224 has red step 7 and green and blue step 0. Each step stands for a value near its
    // middle: 7 * 32 + 15 = 239 for red, 15 for green and 31 for blue.
    EXPECT_EQ(std::vector<int>({reddest.Red, reddest.Green, reddest.Blue}), std::vector<int>({239, 15, 31}));
    Close(gif);
}

TEST_F(GifRecording, AFinishedSlotIsTakenFirstAndTheTableDoubles)
{
    EXPECT_EQ(Gif_Open(8, 8, 0), 0);
    EXPECT_EQ(Gif_Open(8, 8, 0), 1);
    EXPECT_FALSE(Finish(0).empty());
    // Slot 0 is free again and is taken before a new one, although slot 1 is still open.
    EXPECT_EQ(Gif_Open(8, 8, 0), 0);
    EXPECT_EQ(Gif_Open(8, 8, 0), 2);
    EXPECT_EQ(Gif_Open(8, 8, 0), 3);
    EXPECT_EQ(Gif_Open(8, 8, 0), 4);
    EXPECT_EQ(Gif_Finish(7), -1);
    EXPECT_FALSE(Finish(4).empty());
    EXPECT_EQ(Gif_Finish(4), -1) << "a second finish";
}

TEST_F(GifRecording, SizesTheFormatCannotHoldAreRefused)
{
    // 70000 and 65536 do not fit a GIF's 16-bit sizes. In the last pair both sides fit, so it is
    // their product, 67125249 pixels, that is refused.
    for (auto [width, height] : {std::pair{0, 10}, {10, 0}, {70000, 1}, {1, 65536}, {8193, 8193}})
        EXPECT_EQ(Gif_Open(width, height, 0), -1) << width << " x " << height;
    EXPECT_GE(Gif_Open(65535, 1, 0), 0);
}

TEST_F(GifRecording, EveryFrameLoopsForeverAndCarriesItsDelay)
{
    const int32_t id = Gif_Open(4, 3, 0);
    const std::vector<uint32_t> pixels(12, kRed);
    Gif_AddFrame(id, pixels.data(), 4, 3, 7, 0, 0, false);
    Gif_AddFrame(id, pixels.data(), 4, 3, 9, 0, 0, false);
    const std::string bytes = Finish(id);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    // 0x3B is the trailer byte that ends a GIF.
    EXPECT_EQ(uint8_t(bytes.back()), 0x3B);
    GifFileType* gif = Slurp(bytes);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->ImageCount, 2);
    const int delays[] = {7, 9};
    for (int frame = 0; frame < 2; ++frame) {
        const SavedImage& image = gif->SavedImages[frame];
        // The loop extension counts as two blocks, its name and its data, and the graphics control
        // block with the delay is the third.
        ASSERT_EQ(image.ExtensionBlockCount, 3) << frame;
        EXPECT_EQ(image.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(image.ExtensionBlocks[0].Bytes), 11), "NETSCAPE2.0");
        EXPECT_EQ(image.ExtensionBlocks[1].Function, CONTINUE_EXT_FUNC_CODE);
        // The 1 marks the loop data, and the two bytes after it are a loop count of 0, which means
        // forever.
        EXPECT_EQ(std::vector<int>(image.ExtensionBlocks[1].Bytes, image.ExtensionBlocks[1].Bytes + 3), std::vector<int>({1, 0, 0}));
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, frame, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[frame]);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_EQ(image.RasterBits[0], 224);
    }
    Close(gif);
}

TEST_F(GifRecording, AFrameLargerThanItsSurfaceShowsTheBackgroundOrBlack)
{
    const std::vector<uint32_t> pixels = {kWhite, kWhite, kWhite, kWhite};  // 2 x 2
    const int32_t fixed = Gif_Open(40, 20, 0x0000FF);
    // The frame is shifted by one column, so its column 0 shows surface column 1 and its column 1
    // already lies outside. The rows are 40 pixels wide: raster[40] starts row 1, still on the
    // surface, and raster[80] starts row 2, beyond it.
    Gif_AddFrame(fixed, pixels.data(), 2, 2, 0, 1, 0, false);
    GifFileType* gif = Slurp(Finish(fixed));
    ASSERT_NE(gif, nullptr);
    const GifByteType* raster = gif->SavedImages[0].RasterBits;
    EXPECT_EQ(raster[0], 255) << "surface column 1";
    EXPECT_EQ(raster[1], 224) << "beyond the surface: the red background";
    EXPECT_EQ(raster[40], 255);
    EXPECT_EQ(raster[80], 224);
    Close(gif);

    const int32_t learned = Gif_Open(40, 20, 0x0000FF);
    Gif_AddFrame(learned, pixels.data(), 2, 2, 0, 0, 0, true);
    gif = Slurp(Finish(learned));
    ASSERT_NE(gif, nullptr);
    const SavedImage& image = gif->SavedImages[0];
    // A learned frame carries its own colour map, so its indices are looked up there and not in
    // the fixed palette. Index 799 is the last of the 40 * 20 pixels, and it comes out black, not
    // in the background's red.
    const GifColorType& outside = image.ImageDesc.ColorMap->Colors[image.RasterBits[799]];
    EXPECT_EQ(std::vector<int>({outside.Red, outside.Green, outside.Blue}), std::vector<int>({0, 0, 0}));
    const GifColorType& inside = image.ImageDesc.ColorMap->Colors[image.RasterBits[0]];
    EXPECT_EQ(std::vector<int>({inside.Red, inside.Green, inside.Blue}), std::vector<int>({255, 255, 255}));
    Close(gif);
}

// Under 3,000 pixels a learning cycle has no whole sample; it still learns, one sample a step.
TEST_F(GifRecording, SmallFramesLearnTheirColours)
{
    std::vector<uint32_t> pixels(50 * 50);
    // Rows 0 to 24 are red and the rest blue, so the first and last pixels show both colours.
    // Learned colours are approximate, hence the loose bounds below.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i / 50) < 25 ? kRed : kBlue;
    const int32_t id = Gif_Open(50, 50, 0);
    testing::internal::CaptureStdout();
    Gif_AddFrame(id, pixels.data(), 50, 50, 0, 0, 0, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    GifFileType* gif = Slurp(Finish(id));
    ASSERT_NE(gif, nullptr);
    const SavedImage& image = gif->SavedImages[0];
    const GifColorType& top = image.ImageDesc.ColorMap->Colors[image.RasterBits[0]];
    const GifColorType& bottom = image.ImageDesc.ColorMap->Colors[image.RasterBits[2499]];
    EXPECT_GT(top.Red, 200);
    EXPECT_LT(top.Blue, 60);
    EXPECT_GT(bottom.Blue, 200);
    EXPECT_LT(bottom.Red, 60);
    Close(gif);

    const int32_t tiny = Gif_Open(20, 20, 0);
    testing::internal::CaptureStdout();
    // The pixels are the same 50 x 50 surface, but the GIF is 20 x 20: its 400 pixels decide that
    // there is too little to learn from.
    Gif_AddFrame(tiny, pixels.data(), 50, 50, 0, 0, 0, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Gif too small\n");
}

TEST(NeuQuant, ThePaletteIsSortedByGreenAndEveryColourFindsItsNearestEntry)
{
    std::vector<uint32_t> pixels(4000);
    // The odd factors take each channel through all 256 values at its own pace, so the network
    // sees widely spread colours.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t((i * 37) % 256) | uint32_t((i * 11) % 256) << 8 | uint32_t((i * 5) % 256) << 16;
    NeuQuant network;
    network.Learn(pixels.data(), pixels.size());
    const auto palette = network.Palette();
    for (size_t i = 1; i < palette.size(); ++i) EXPECT_LE(palette[i - 1].green, palette[i].green) << i;
    for (uint32_t pixel : {0u, 0xFFFFFFu, 0x10A0F0u, 0x808080u}) {
        const auto distance = [&](const NeuQuantColour& c) {
            return std::abs(int(c.red) - int(pixel & 0xFF)) + std::abs(int(c.green) - int((pixel >> 8) & 0xFF)) +
                   std::abs(int(c.blue) - int((pixel >> 16) & 0xFF));
        };
        // Three channels differ by at most 3 * 255 = 765, so any entry beats this start value.
        int best = 1000;
        for (const NeuQuantColour& c : palette) best = std::min(best, distance(c));
        // Distances are compared rather than indices, because several entries may be equally near.
        EXPECT_EQ(distance(palette[network.Index(pixel)]), best) << std::hex << pixel;
    }
}

}  // namespace
