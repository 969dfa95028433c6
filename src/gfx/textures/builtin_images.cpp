// The built-in images as "RAW " images (tag, width, height, pixel format, pixels rows top
// first), kept for the life of the process; textures made from them borrow the bytes.
#include "gfx/textures/builtin_images.h"

#include "core/collections/little_endian.h"
#include "gfx/textures/builtin_font_data.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/particle_shape_images.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRawHeader = 16;
constexpr int32_t kFirstShapeImage = 1;
constexpr int32_t kShapeCount = 14;
constexpr int32_t kBuiltinDebugFontImage = 15;
constexpr int32_t kDiskCopyImage = 16;

std::array<std::vector<uint8_t>, kBuiltinImageCount> Images;

// Lays out four 32-bit header fields and then the pixels, so a 2 x 2 image takes 32 bytes. The
// pixel count must match width x height, or the loader finds too few bytes or ignores the rest.
std::vector<uint8_t> RawImage(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> image(kRawHeader + pixels.size() * 4);
    std::memcpy(image.data(), "RAW ", 4);
    LittleEndian_Write(image.data() + 4, width);
    LittleEndian_Write(image.data() + 8, height);
    LittleEndian_Write(image.data() + 12, uint32_t{0});
    for (size_t i = 0; i < pixels.size(); ++i) LittleEndian_Write(image.data() + kRawHeader + i * 4, pixels[i]);
    return image;
}

}  // namespace

void GR_RegisterEmbeddedImages()
{
    // Entry 0 is made first, so it stands for the whole table. Filling the table again could move
    // bytes that textures still point to.
    if (!Images[0].empty()) return;
    const uint32_t side = kParticleShapeSide;
    Images[0] = RawImage(std::vector<uint32_t>(side * side, 0xFFFFFFFFu), side, side);
    std::vector<uint32_t> pixels(side * side);
    for (int32_t shape = 0; shape < kShapeCount; ++shape) {
        // One scratch buffer serves all shapes because RawImage copies the pixels out.
        ParticleShape_Rasterise(shape, pixels.data());
        Images[size_t(kFirstShapeImage + shape)] = RawImage(pixels, side, side);
    }
    Images[kBuiltinDebugFontImage].assign(BuiltinFont_Debug.png, BuiltinFont_Debug.png + BuiltinFont_Debug.pngSize);
    // Must follow the loop, since it copies the finished shape 1, which is image 2.
    Images[kDiskCopyImage] = Images[kFirstShapeImage + 1];
}

D3DTexture* GR_LoadEmbeddedTexture(int32_t index)
{
    if (index < 0 || index >= kBuiltinImageCount || Images[size_t(index)].empty()) return nullptr;
    const std::vector<uint8_t>& image = Images[size_t(index)];
    // The texture does not own its source, so freeing it leaves the table's bytes in place for the
    // next load.
    return D3DTexture_CreateFromImage(image.data(), uint32_t(image.size()), nullptr, false, false);
}
