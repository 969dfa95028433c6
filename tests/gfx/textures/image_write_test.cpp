// The PNG writer on the save area of a fixture: what it stores reads back pixel for pixel, and a
// call it refuses leaves an existing file as it was.
#include "gfx/textures/image_write.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"
#include "io/sandbox/sandbox_folders_fixture.h"
#include "io/sandbox/sandbox_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

namespace {

using ImageWriteTest = SandboxFolders;

// Three by two pixels, every alpha level different, so any channel or row mix-up shows.
const std::vector<uint8_t> Pixels = {
    255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
    10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120,
};

}  // namespace

TEST_F(ImageWriteTest, StoredImageReadsBackAsEightBitRgbaInANewFolder)
{
    ASSERT_TRUE(write_png_file("shots/day 1/frame.png", Pixels.data(), 3, 2));

    const std::string file = ReadFile(saveArea / "shots/day 1/frame.png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    EXPECT_EQ(image.format, uint32_t{PNG_FORMAT_RGBA});
    png_image_free(&image);

    int32_t width = 0, height = 0;
    const uint8_t* decoded = GR_Image_DecodeToRGBA(file.data(), uint32_t(file.size()), &width, &height, false);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + Pixels.size()), Pixels);
    GR_Image_FreeReader();
}

TEST_F(ImageWriteTest, RefusedCallsLeaveTheOldFileAsItWas)
{
    WriteFile(saveArea / "keep.png", "old bytes");
    struct Case {
        const char* label;
        const char* name;
        const uint8_t* pixels;
        int32_t width, height;
    };
    const Case cases[] = {
        {"no pixels", "keep.png", nullptr, 3, 2},
        {"zero width", "keep.png", Pixels.data(), 0, 2},
        {"negative height", "keep.png", Pixels.data(), 3, -2},
        {"side past the largest texture", "keep.png", Pixels.data(), kImageMaxSide + 1, 1},
        {"empty name", "", Pixels.data(), 3, 2},
        {"no name", nullptr, Pixels.data(), 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(write_png_file(c.name, c.pixels, c.width, c.height)) << c.label;
        EXPECT_EQ(ReadFile(saveArea / "keep.png"), "old bytes") << c.label;
    }
}
