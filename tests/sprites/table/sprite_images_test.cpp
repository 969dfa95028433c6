// Sprites from image bytes recognised by their first bytes: GIF and JPEG strips cut into frames,
// and starts that name no format.
#include "gfx/support/graphics_test_support.h"

#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_table.h"
#include "sprites/table/sprite.h"

#include "error_capture.h"

#include <cstdlib>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

namespace {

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
    GifFreeMapObject(table);
    return bytes;
}

std::vector<uint8_t> Jpeg(int width)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = 2;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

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
    EXPECT_EQ(sprite.bitmaps[2]->GetPixelData(&bytes)[1] & 0xFFFFFF, 0x00FF00u) << "green in the frame's second column";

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
    const Case cases[] = {
        {"FF D8 without FF", {0xFF, 0xD8, 0x00, 0x10, 0x20}},
        {"nothing", {}},
        {"GIF8 and junk", {'G', 'I', 'F', '8', '9', 'a', 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(c.bytes, 1));
        testing::internal::GetCapturedStdout();
    }
}
