// The images particles draw with: the built-in shape textures made at start-up, and the data
// file's embedded images that replace shapes by name. A replacement's page entry is read out
// of the game data image field by field.
#include "core/collections/little_endian.h"
#include "draw/particles/particle_draw.h"
#include "draw/particles/particles.h"
#include "gfx/textures/builtin_images.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/embedded_images.h"
#include "gfx/textures/textured_quads.h"

#include <array>
#include <optional>
#include <vector>

namespace {

// The position in this list is the shape number, so the order must match the embedded images,
// where shape n loads image n + 1.
constexpr const char* kShapeNames[kParticleShapeCount] = {"pt_shape_pixel", "pt_shape_disk", "pt_shape_square",
    "pt_shape_line", "pt_shape_star", "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",
    "pt_shape_spark", "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

// One past the last shape, index 14, which is why ShapeTextures has 15 entries.
constexpr int32_t kWhiteSlot = kParticleShapeCount;
constexpr int32_t kKeptImage = 16;
constexpr uint32_t kWhiteSide = 64;

std::array<D3DTexture*, kParticleShapeCount + 1> ShapeTextures{};
D3DTexture* KeptImage = nullptr;
// An empty entry means the shape has no replacement and ParticleShape_Replacement returns null.
std::array<std::optional<TexturePageEntry>, kParticleShapeCount> Replacements;
std::vector<uint8_t> WhiteImage;

// Reads eleven consecutive 16-bit values, 22 bytes in all, so the result does not depend on the
// alignment of the source or the layout of TexturePageEntry.
TexturePageEntry ReadEntry(const uint8_t* at)
{
    int16_t fields[11];
    for (size_t i = 0; i < 11; ++i) fields[i] = LittleEndian_Read<int16_t>(at + 2 * i);
    return TexturePageEntry{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7],
        fields[8], fields[9], fields[10]};
}

}  // namespace

// Freeing first also empties Replacements, so Particles_FindShapeImages has to run after this for
// replacements to take effect.
void Particles_CreateTextures()
{
    Particles_FreeTextures();
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape)
        ShapeTextures[size_t(shape)] = GR_LoadEmbeddedTexture(shape + 1);
    // A 16-byte header plus 64 x 64 pixels of 4 bytes makes 16400 bytes. Filling everything with
    // 0xFF gives opaque white pixels, and the writes below then replace just the header.
    WhiteImage.assign(16 + kWhiteSide * kWhiteSide * 4, 0xFF);
    LittleEndian_Write(WhiteImage.data(), uint32_t{0x20574152});  // "RAW "
    LittleEndian_Write(WhiteImage.data() + 4, kWhiteSide);
    LittleEndian_Write(WhiteImage.data() + 8, kWhiteSide);
    LittleEndian_Write(WhiteImage.data() + 12, uint32_t{0});
    ShapeTextures[kWhiteSlot] = D3DTexture_CreateFromImage(WhiteImage.data(), uint32_t(WhiteImage.size()), nullptr, false, false);
    KeptImage = GR_LoadEmbeddedTexture(kKeptImage);
}

void Particles_FindShapeImages()
{
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
        const EmbeddedImage* image = EmbeddedImage_Find(kShapeNames[shape], true);
        // Cleared before the test, so a shape whose image is not found does not keep an entry from
        // an earlier search.
        Replacements[size_t(shape)].reset();
        if (image != nullptr && image->pageEntry != nullptr) Replacements[size_t(shape)] = ReadEntry(image->pageEntry);
    }
}

void Particles_FreeTextures()
{
    for (D3DTexture*& texture : ShapeTextures) {
        if (texture != nullptr) D3DTexture_Free(texture);
    }
    if (KeptImage != nullptr) D3DTexture_Free(KeptImage);
    Replacements.fill(std::nullopt);
}

// The index is not checked: callers pass 0 to 13 for a shape, or 14 for the white texture.
D3DTexture* ParticleShape_Texture(int32_t shape) { return ShapeTextures[size_t(shape)]; }

// Accepts 0 to 13 only, as the white slot has no replacement. The pointer refers into
// Replacements, so a new search or a free ends its use.
TexturePageEntry* ParticleShape_Replacement(int32_t shape)
{
    std::optional<TexturePageEntry>& entry = Replacements[size_t(shape)];
    return entry ? &*entry : nullptr;
}
