// An RGBA image in memory, 8 bits per channel, row by row from the top: the form every asset
// source is read into before it is packed onto texture pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gamedata {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4 bytes

    Image() = default;
    Image(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4) {}

    uint8_t* Pixel(int32_t x, int32_t y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* Pixel(int32_t x, int32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

}  // namespace gamedata
