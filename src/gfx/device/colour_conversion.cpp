/*
 * Converts packed colours to and from hue, saturation and value, mixes two colours and packs byte
 * triples. Floats become bytes in two ways that must stay apart: the way back from HSV saturates
 * through ToByte, while merging wraps through WrapByte.
 */
#include "gfx/device/colour_conversion.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN is the one value unequal to itself, and clamping would let it through.
float Clamp255(float value) { return value != value ? 0.0f : std::clamp(value, 0.0f, 255.0f); }

float Channel(uint32_t colour, int index) { return float((colour >> (8 * index)) & 0xFF); }

// channel x 255 + 0.5 truncated, within 0..255 before it becomes an integer.
uint32_t ToByte(float channel) { return uint32_t(Clamp255(std::trunc(channel * 255.0f + 0.5f))); }

// Rounded in double and wrapped before it becomes an integer, so no amount gives a value outside
// the integer range.
uint32_t WrapByte(float channel)
{
    if (channel != channel) return 0;
    double wrapped = std::fmod(std::nearbyint(double(channel)), 256.0);
    if (std::isnan(wrapped)) return 0;  // an infinite channel
    // The remainder keeps its sign, so -10 becomes 246, while 300 becomes 44.
    return uint32_t(wrapped < 0.0 ? wrapped + 256.0 : wrapped) & 0xFF;
}

}  // namespace

HSVColour Colour_ToHSV(uint32_t colour)
{
    float r = Channel(colour, 0) / 255.0f, g = Channel(colour, 1) / 255.0f, b = Channel(colour, 2) / 255.0f;
    float max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
    float saturation = max == 0.0f ? 0.0f : delta / max;
    float hue = 0.0f;
    // A grey has no delta to divide by, so its hue stays 0.
    if (saturation != 0.0f) {
        // Pure blue gives 0 + 240 degrees, stored as 240 x 255 / 360 = 170. Full red and blue give
        // -60 degrees, which the wrap below turns into 300.
        if (r == max) hue = (g - b) * 60.0f / delta;
        else if (g == max) hue = (b - r) * 60.0f / delta + 120.0f;
        else hue = (r - g) * 60.0f / delta + 240.0f;
        if (hue < 0.0f) hue += 360.0f;
    }
    return {Clamp255(hue * 255.0f / 360.0f), Clamp255(saturation * 255.0f), Clamp255(max * 255.0f)};
}

HSVColour HSV_Make(float hue, float saturation, float value)
{
    return {Clamp255(hue), Clamp255(saturation), Clamp255(value)};
}

uint32_t HSV_ToColour(const HSVColour& hsv)
{
    float h = hsv.hue * 360.0f / 255.0f;
    // Hue 255 is the same as 0. Left at 360 it would reach sector 6 and the default case, turning
    // red into magenta.
    if (h == 360.0f) h = 0.0f;
    float s = hsv.saturation / 255.0f, v = hsv.value / 255.0f;
    float red = v, green = v, blue = v;
    if (s != 0.0f) {
        int sector = int(Clamp255(h / 60.0f));
        // The fraction within the sector: hue 170 is 240 degrees, sector 4 with f = 0, so at full
        // saturation t is 0 and blue alone remains.
        float f = h / 60.0f - float(sector);
        float p = v * (1.0f - s), q = v * (1.0f - f * s), t = v * (1.0f - (1.0f - f) * s);
        switch (sector) {
        case 0: red = v, green = t, blue = p; break;
        case 1: red = q, green = v, blue = p; break;
        case 2: red = p, green = v, blue = t; break;
        case 3: red = p, green = q, blue = v; break;
        case 4: red = t, green = p, blue = v; break;
        default: red = v, green = p, blue = q; break;
        }
    }
    return ToByte(blue) << 16 | ToByte(green) << 8 | ToByte(red);
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount)
{
    uint32_t result = 0;
    for (int index = 0; index < 3; ++index) {
        // Half of 0 and half of 255 give 127.5, which rounds to the even 128.
        float channel = Channel(a, index) * (1.0f - amount) + Channel(b, index) * amount;
        result |= WrapByte(channel) << (8 * index);
    }
    return result;
}

RGBBytes RGB_Make(uint8_t red, uint8_t green, uint8_t blue) { return {blue, green, red}; }

uint32_t RGB_ToColour(const RGBBytes& bytes)
{
    return uint32_t(bytes.blue) << 16 | uint32_t(bytes.green) << 8 | uint32_t(bytes.red);
}
