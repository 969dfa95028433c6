/*
 * Encodes RGBA pixels as a PNG in memory through libpng's simplified API, and wraps the result as
 * a texture page.
 */
#include "datafile/png.h"

#include <png.h>

#include <stdexcept>
#include <string>

namespace datafile {

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba)
{
    // libpng gets only a pointer to the pixels, so their number must be checked here.
    if (rgba.size() != uint64_t{width} * height * 4) {
        throw std::invalid_argument("a " + std::to_string(width) + " x " + std::to_string(height) + " image needs "
            + std::to_string(uint64_t{width} * height * 4) + " bytes of RGBA, not " + std::to_string(rgba.size()));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only stores the space needed in size. The row stride of 0 means rows
    // without padding.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        throw std::invalid_argument(std::string("libpng cannot encode the image: ") + image.message);
    }
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
        throw std::invalid_argument(std::string("libpng cannot encode the image: ") + image.message);
    }
    // The second call sets size to the bytes actually written, so any surplus is cut off.
    png.resize(size);
    return png;
}

TexturePage TexturePageFromPixels(uint16_t width, uint16_t height, std::span<const uint8_t> rgba)
{
    return TexturePage{.width = width, .height = height, .data = EncodePng(width, height, rgba)};
}

}  // namespace datafile
