// PNG images for texture pages, encoded with libpng. Tests and the asset build call these; the
// pixels are 8-bit RGBA, row by row from the top, without padding.
#pragma once

#include "datafile/game.h"

#include <cstdint>
#include <span>
#include <vector>

namespace datafile {

// Throws std::invalid_argument when `rgba` does not hold width x height pixels or libpng fails.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);

// A texture page holding the image as PNG data, with its width and height filled in.
TexturePage TexturePageFromPixels(uint16_t width, uint16_t height, std::span<const uint8_t> rgba);

}  // namespace datafile
