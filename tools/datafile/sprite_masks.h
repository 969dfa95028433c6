// Collision masks for SPRT records made from a frame's pixels, as the runner builds them from a
// bitmap: one bit per pixel set where alpha is not 0, rows of (width + 7) >> 3 bytes, the leftmost
// pixel in the most significant bit, padding bits 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace datafile {

// `rgba` holds width x height 8-bit RGBA pixels, row by row from the top; throws
// std::invalid_argument when it does not.
std::vector<uint8_t> SpriteMaskFromPixels(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

}  // namespace datafile
