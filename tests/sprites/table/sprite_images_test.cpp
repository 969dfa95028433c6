// Sprites from image bytes recognised by their first bytes: GIF and JPEG strips cut into frames,
// and starts that name no format.
#include "gfx/support/graphics_test_support.h"

#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_table.h"
#include "sprites/table/sprite.h"

#include "encoded_jpeg.h"
#include "error_capture.h"

#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

namespace {

// Write callback for giflib. UserData is the vector given to EGifOpen, and returning the full
// count tells the library that everything was written.
int Append(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// A width x 2 GIF whose columns alternate between red and green.
std::vector<uint8_t> Gif(int width)
{
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, Append, &error);
    const GifColorType colours[2] = {{255, 0, 0}, {0, 255, 0}};
    ColorMapObject* table = GifMakeMapObject(2, colours);
    EGifPutScreenDesc(gif, width, 2, 1, 0, table);
    EGifPutImageDesc(gif, 0, 0, width, 2, false, nullptr);
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) row[size_t(x)] = GifPixelType(x % 2);
    for (int y = 0; y < 2; ++y) EGifPutLine(gif, row.data(), width);
    EGifCloseFile(gif, &error);
    // giflib keeps its own copy of the colour table, so this one is still ours to free.
    GifFreeMapObject(table);
    return bytes;
}

std::vector<uint8_t> Jpeg(int width) { return EncodeJpeg(JCS_RGB, width, {128, 128, 128}); }

// Holds its sprite by value, outside the sprite table, so TearDown frees it directly, ahead of the
// textures.
class SpriteImages : public RecordingGraphics {
protected:
    void TearDown() override
    {
        sprite.Free();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    bool Load(const std::vector<uint8_t>& bytes, int32_t frames)
    {
        // The frame count is the number of equal pieces the strip is cut into from left to right.
        return sprite.LoadFromImageData(bytes.data(), bytes.size(), frames, false, false, false, 0, 0, true);
    }

    CSprite sprite;
};

}  // namespace

TEST_F(SpriteImages, GifAndJpegStripsCutIntoFrames)
{
    ASSERT_TRUE(Load(Gif(6), 3));
    EXPECT_EQ(sprite.frameCount, 3);
    EXPECT_EQ(sprite.width, 2);
    EXPECT_EQ(sprite.height, 2);
    int32_t bytes = 0;
    // Frame 2 covers strip columns 4 and 5, so its pixel 1 is the odd column 5, which is green.
    // The mask drops the alpha byte.
    EXPECT_EQ(sprite.bitmaps[2]->GetPixelData(&bytes)[1] & 0xFFFFFF, 0x00FF00u) << "green in the frame's second column";

    // The sprite still holds the GIF's three frames, so this load must replace them.
    ASSERT_TRUE(Load(Jpeg(8), 2));
    EXPECT_EQ(sprite.frameCount, 2);
    EXPECT_EQ(sprite.width, 4);
}

TEST_F(SpriteImages, StartsThatNameNoFormatLoadNothing)
{
    const ErrorsShown shown;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The last row has a complete GIF signature but ends one byte into the screen descriptor that
    // should follow it.
    const Case cases[] = {
        {"FF D8 without FF", {0xFF, 0xD8, 0x00, 0x10, 0x20}},
        {"nothing", {}},
        {"GIF8 and junk", {'G', 'I', 'F', '8', '9', 'a', 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps whatever the loader prints out of the test log; the captured text is dropped
        // unread.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(c.bytes, 1));
        testing::internal::GetCapturedStdout();
    }
}
