// The colour arithmetic of the colour builtins, with the edge cases of hue, grey, wrap-around
// merges and numbers no channel can hold.
#include "gfx/device/colour_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(ColourConversion, HueSaturationAndValueOfPureAndGreyColours)
{
    const struct {
        uint32_t colour;
        float hue, saturation, value;
    } cases[] = {
        {0x0000FF, 0, 255, 255},    // red
        {0x00FF00, 85, 255, 255},   // green
        {0xFF0000, 170, 255, 255},  // blue
        {0x808080, 0, 0, 128},      // any grey has no saturation
        {0x000000, 0, 0, 0},
        {0x00FFFF, 42.5f, 255, 255},  // red and green tie: the hue is taken from red
    };
    for (const auto& c : cases) {
        HSVColour hsv = Colour_ToHSV(c.colour);
        EXPECT_FLOAT_EQ(hsv.hue, c.hue) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.saturation, c.saturation) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.value, c.value) << std::hex << c.colour;
    }
}

TEST(ColourConversion, MakeFromHSVClampsAndWrapsTheFullTurn)
{
    const struct {
        float hue, saturation, value;
        uint32_t colour;
    } cases[] = {
        {255, 255, 255, 0x0000FF},  // 360 degrees is red again
        {0, 255, 255, 0x0000FF},
        {85, 255, 255, 0x00FF00},
        {170, 255, 255, 0xFF0000},
        {17, 0, 128, 0x808080},    // no saturation: grey for any hue
        {200, 0, 128, 0x808080},
        {-50, 300, 1000, 0x0000FF},  // each value clamped to 0..255
        {kNaN, kNaN, kNaN, 0x000000},
        {kNaN, 0, 255, 0xFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HSV_ToColour(HSV_Make(c.hue, c.saturation, c.value)), c.colour) << c.hue << "," << c.saturation;
    EXPECT_EQ(HSV_ToColour({1e30f, 1e30f, 1e30f}), 0x0000FFu);  // unclamped values still convert safely
}

TEST(ColourConversion, MergeRoundsHalvesToEvenAndWrapsOutsideZeroToOne)
{
    const struct {
        uint32_t a, b;
        float amount;
        uint32_t merged;
    } cases[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 rounds to 128
        {0x000000, 0x030303, 0.5f, 0x020202},  // 1.5 rounds to 2
        {0x000000, 0x050505, 0.5f, 0x020202},  // 2.5 rounds to 2
        {0x102030, 0x405060, 0.0f, 0x102030},
        {0x102030, 0x405060, 1.0f, 0x405060},
        {0x000000, 0xFFFFFF, 2.0f, 0xFEFEFE},   // 510 wraps to 254
        {0xFFFFFF, 0x000000, 2.0f, 0x010101},   // -255 wraps to 1
        {0x000000, 0x000001, 1e30f, 0x000000},  // a huge amount: 1e30 modulo 256
        {0x000000, 0xFFFFFF, kNaN, 0x000000},
        {0x000000, 0xFFFFFF, kInfinity, 0x000000},
    };
    for (const auto& c : cases) EXPECT_EQ(Colour_Merge(c.a, c.b, c.amount), c.merged) << c.amount;
}

TEST(ColourConversion, BytesAreBlueFirst)
{
    RGBBytes bytes = RGB_Make(0x11, 0x22, 0x33);
    EXPECT_EQ(bytes.blue, 0x33);
    EXPECT_EQ(bytes.red, 0x11);
    EXPECT_EQ(RGB_ToColour(bytes), 0x332211u);
}

}  // namespace
