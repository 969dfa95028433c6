// The built-in particle shapes: white images with the shape in alpha, centred, clear in the
// corners, the same on every run; and the built-in image table around them.
#include "gfx/textures/builtin_images.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/particle_shape_images.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> Shape(int32_t shape)
{
    // The buffer has its full size before the call, since ParticleShape_Rasterise gets a bare
    // pointer and no length.
    std::vector<uint32_t> pixels(kParticleShapeSide * kParticleShapeSide);
    ParticleShape_Rasterise(shape, pixels.data());
    return pixels;
}

// Rows lie end to end without padding and alpha is the top byte, so the shift leaves a value from
// 0 to 255.
uint32_t AlphaAt(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kParticleShapeSide + x] >> 24; }

struct ShapeCase {
    int32_t shape;
    uint32_t centreMin, centreMax;  // alpha at the centre texel
};

class ParticleShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(ParticleShapes, AreWhiteCentredAndClearInTheCorners)
{
    const std::vector<uint32_t> pixels = Shape(GetParam().shape);
    for (uint32_t pixel : pixels) ASSERT_EQ(pixel & 0xFFFFFFu, 0xFFFFFFu);
    // Pairing each end with itself and with its mirror reaches all four corners: (0, 0) and (0,
    // last), then (last, last) and (last, 0).
    for (uint32_t corner : {0u, kParticleShapeSide - 1}) {
        EXPECT_EQ(AlphaAt(pixels, corner, corner), 0u);
        EXPECT_EQ(AlphaAt(pixels, corner, kParticleShapeSide - 1 - corner), 0u);
    }
    const uint32_t centre = AlphaAt(pixels, 32, 32);
    EXPECT_GE(centre, GetParam().centreMin);
    EXPECT_LE(centre, GetParam().centreMax);
    EXPECT_EQ(Shape(GetParam().shape), pixels) << "drawn the same every time";
}

// Equal bounds pin the centre exactly, as 0 does for shape 5, whose middle must be clear. Shape 11
// takes 0 to 255, so its centre is left open, and shape 12 stops at 154, the cap the smoke test
// below puts on its texels.
INSTANTIATE_TEST_SUITE_P(Shapes, ParticleShapes,
    testing::Values(ShapeCase{0, 255, 255}, ShapeCase{1, 255, 255}, ShapeCase{2, 255, 255}, ShapeCase{3, 255, 255},
                    ShapeCase{4, 255, 255}, ShapeCase{5, 0, 0}, ShapeCase{6, 0, 10}, ShapeCase{7, 250, 255},
                    ShapeCase{8, 250, 255}, ShapeCase{9, 250, 255}, ShapeCase{10, 255, 255}, ShapeCase{11, 0, 255},
                    ShapeCase{12, 0, 154}, ShapeCase{13, 255, 255}));

TEST(ParticleShapes, ThePixelIsAFourByFourDot)
{
    const std::vector<uint32_t> pixels = Shape(0);
    uint32_t opaque = 0;
    for (uint32_t pixel : pixels) opaque += (pixel >> 24) == 255 ? 1 : 0;
    EXPECT_EQ(opaque, 16u);
}

TEST(ParticleShapes, SmokeIsThinnerThanCloud)
{
    const std::vector<uint32_t> cloud = Shape(11), smoke = Shape(12);
    for (size_t i = 0; i < cloud.size(); ++i) EXPECT_LE(smoke[i] >> 24, 154u);
    // The cap alone does not show that smoke is thinner, so the sums are compared too; the check
    // against zero keeps a blank image from passing.
    uint64_t cloudSum = 0, smokeSum = 0;
    for (size_t i = 0; i < cloud.size(); ++i) {
        cloudSum += cloud[i] >> 24;
        smokeSum += smoke[i] >> 24;
    }
    EXPECT_GT(smokeSum, 0u);
    EXPECT_LT(smokeSum, cloudSum);
}

TEST(BuiltinImages, FifteenIsTheDebugFontPageAndIndicesOutsideTheTableLoadNothing)
{
    GR_RegisterEmbeddedImages();
    D3DTexture* page = GR_LoadEmbeddedTexture(15);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 256u);
    EXPECT_EQ(page->height, 128u);
    // The loaded texture is the test's to free.
    D3DTexture_Free(page);
    EXPECT_EQ(GR_LoadEmbeddedTexture(-1), nullptr);
    EXPECT_EQ(GR_LoadEmbeddedTexture(kBuiltinImageCount), nullptr);
}

}  // namespace
