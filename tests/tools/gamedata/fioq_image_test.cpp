// The generator's "fioq" pages decode, through the runner's own decoder, to exactly the pixels
// they were made from, whichever ops each image calls for.
#include "gamedata/fioq_image.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using Painter = std::function<void(int32_t x, int32_t y, uint8_t* pixel)>;

// The painter is called once for each pixel and sets its four bytes, red, green, blue and alpha.
struct ImageCase {
    const char* name;
    uint16_t width, height;
    Painter paint;
};

// Paints row by row from the top left. Pixel (x, y) starts at byte (y * width + x) * 4, so in an
// image 40 wide, pixel (3, 1) starts at byte 172.
std::vector<uint8_t> Painted(const ImageCase& c)
{
    std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4);
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) c.paint(x, y, &rgba[(size_t(y) * c.width + x) * 4]);
    }
    return rgba;
}

void Set(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    pixel[0] = r, pixel[1] = g, pixel[2] = b, pixel[3] = a;
}

}  // namespace

TEST(FioqImage, TheRunnerDecodesEveryImageToItsOwnPixels)
{
    uint32_t seed = 12345;
    // A linear congruential generator: the multiplication wraps in 32 bits and bits 16 to 23 are
    // returned. With its fixed seed the noise needs no random source.
    const auto next = [&seed] { return seed = seed * 1103515245 + 12345, uint8_t(seed >> 16); };
    // The colour arithmetic wraps in a byte: in the fifth image red is x * 13, so at x = 20 the
    // value 260 is stored as 4.
    const ImageCase cases[] = {
        {"clear, a run longer than the longest op", 100, 100, [](int32_t, int32_t, uint8_t* p) { Set(p, 0, 0, 0, 0); }},
        {"the start colour", 40, 1, [](int32_t, int32_t, uint8_t* p) { Set(p, 0, 0, 0, 255); }},
        {"two colours taking turns", 16, 16, [](int32_t x, int32_t y, uint8_t* p) {
             (x + y) % 2 ? Set(p, 200, 10, 30, 255) : Set(p, 20, 24, 38, 255);
         }},
        {"small steps", 256, 2, [](int32_t x, int32_t y, uint8_t* p) { Set(p, uint8_t(x), uint8_t(x / 2 + y), uint8_t(255 - x), 255); }},
        {"steps of up to 15, alpha too", 64, 8, [](int32_t x, int32_t y, uint8_t* p) {
             Set(p, uint8_t(x * 13), uint8_t(x * 7 + y), uint8_t(x * 11), uint8_t(255 - x * 3));
         }},
        {"noise", 37, 23, [&next](int32_t, int32_t, uint8_t* p) { Set(p, next(), next(), next(), next()); }},
    };
    for (const ImageCase& c : cases) {
        // Painted once and kept, because the noise painter advances its generator and a second
        // painting would give other pixels.
        const std::vector<uint8_t> rgba = Painted(c);
        const std::vector<uint8_t> image = gamedata::EncodeFioq(c.width, c.height, rgba);
        int32_t width = 0, height = 0;
        uint8_t* decoded = GR_Image_DecodeFioq(image.data(), uint32_t(image.size()), &width, &height);
        // Stops here on null, since the comparison below reads through the pointer.
        ASSERT_NE(decoded, nullptr) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        EXPECT_EQ(std::memcmp(decoded, rgba.data(), rgba.size()), 0) << c.name;
        // The decoder's buffer goes back to the memory manager, not to delete or free.
        MemoryManager_Free(decoded);
    }
}
