/*
 * Packs the alpha channel of an RGBA frame into a one-bit-per-pixel mask, after checking that the
 * byte count matches the size.
 */
#include "datafile/sprite_masks.h"

#include <stdexcept>
#include <string>

namespace datafile {

std::vector<uint8_t> SpriteMaskFromPixels(uint32_t width, uint32_t height, std::span<const uint8_t> rgba)
{
    if (rgba.size() != uint64_t(width) * height * 4) {
        throw std::invalid_argument("a mask of " + std::to_string(width) + " x " + std::to_string(height) + " pixels from "
            + std::to_string(rgba.size()) + " bytes");
    }
    const uint32_t rowBytes = (width + 7) >> 3;
    std::vector<uint8_t> mask(size_t(rowBytes) * height);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t col = 0; col < width; ++col) {
            // In a 10-pixel row, which takes 2 bytes, column 9 sets bit 0x40 of the second byte.
            if (rgba[(size_t(row) * width + col) * 4 + 3] != 0) mask[size_t(row) * rowBytes + (col >> 3)] |= uint8_t(0x80 >> (col & 7));
        }
    }
    return mask;
}

}  // namespace datafile
