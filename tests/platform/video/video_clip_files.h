// The clips the build writes with the clip tool (tools/video_clip): 30 frames at 30 a second,
// frame n showing colour n % 8 of the table over its top rows and its number in five black or
// white 8 x 8 blocks along the bottom-left, bit 4 first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

struct ClipColour {
    int r, g, b;
};

// Keep in step with tools/video_clip/main.cpp.
inline constexpr ClipColour kClipColours[8] = {{200, 40, 40},  {40, 200, 40},  {40, 40, 200},    {200, 200, 40},
                                               {40, 200, 200}, {200, 40, 200}, {128, 128, 128}, {230, 230, 230}};
inline constexpr int kClipFrames = 30;
inline constexpr int kClipNumberBlock = 8;

inline std::string ClipPath(const char* name) { return std::string(ZOROVE_VIDEO_FIXTURES) + "/" + name; }

// The frame number the blocks along the bottom-left of an RGBA picture show.
inline int ClipFrameNumber(const uint8_t* rgba, int width, int height)
{
    int number = 0;
    const int y = height - kClipNumberBlock / 2;
    for (int bit = 0; bit < 5; ++bit) {
        const int x = bit * kClipNumberBlock + kClipNumberBlock / 2;
        number = number * 2 + (rgba[(size_t(y) * width + x) * 4] > 128 ? 1 : 0);
    }
    return number;
}

// Whether every pixel of the colour rows (every column) lies within `tolerance` of the colour.
inline ::testing::AssertionResult ClipShowsColour(const uint8_t* rgba, int width, int height, ClipColour colour,
                                                  int tolerance)
{
    for (int y = 0; y < height - 2 * kClipNumberBlock; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgba + (size_t(y) * width + x) * 4;
            if (std::abs(p[0] - colour.r) > tolerance || std::abs(p[1] - colour.g) > tolerance ||
                std::abs(p[2] - colour.b) > tolerance || p[3] != 255) {
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(p[0]) << ","
                                                     << int(p[1]) << "," << int(p[2]) << "," << int(p[3]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}
