// Colour arithmetic of the colour builtins, the particles and the health bars: RGB to HSV and
// back, merging two colours, and the blue-first byte triple. Colours are 24-bit, red in the low
// byte. Pure functions.
#pragma once

#include <cstdint>

// Each 0..255; a hue of 255 stands for 360 degrees.
struct HSVColour {
    float hue, saturation, value;
};

struct RGBBytes {
    uint8_t blue, green, red;
};

HSVColour Colour_ToHSV(uint32_t colour);
// Each value within 0..255; NaN counts as 0.
HSVColour HSV_Make(float hue, float saturation, float value);
uint32_t HSV_ToColour(const HSVColour& hsv);
// a x (1 - amount) + b x amount per channel, rounded half to even; an amount outside 0..1 lets
// channels wrap around (modulo 256) rather than saturate, and a NaN channel is 0.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount);
RGBBytes RGB_Make(uint8_t red, uint8_t green, uint8_t blue);
uint32_t RGB_ToColour(const RGBBytes& bytes);
