// Decoding the embedded images of vector bitmap items. The decoders' pixels are RGBA bytes; the
// colour-mapped and direct kinds store BGRA and are swapped. Every length is checked against the
// size the kind needs before a byte is read.
#include "sprites/vectors/vector_bitmap.h"

#include "core/memory/memory_manager.h"
#include "core/streams/memory_stream.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_table.h"

#include <cstring>
#include <vector>

namespace {

struct Pixels {
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
};

// Takes a decoder's block (memory-manager owned) into pixels.
Pixels Adopt(uint8_t* block, int32_t width, int32_t height)
{
    Pixels out;
    if (block == nullptr || width <= 0 || height <= 0) {
        MemoryManager_Free(block);
        return out;
    }
    out.rgba.assign(block, block + size_t(width) * size_t(height) * 4);
    out.width = width;
    out.height = height;
    MemoryManager_Free(block);
    return out;
}

bool StartsWithBytes(const uint8_t* bytes, uint32_t length, std::initializer_list<uint8_t> prefix)
{
    return length >= prefix.size() && std::memcmp(bytes, prefix.begin(), prefix.size()) == 0;
}

// The tables end with an end-of-image marker and the image starts with a start-of-image marker;
// joined as they stand the decoder stops after the tables, so the pair is dropped.
Pixels TablesAndImage(const VectorBitmapSource& s)
{
    std::vector<uint8_t> joined;
    const uint32_t given = s.jpegTables != nullptr ? s.jpegTablesLength : 0;
    const bool endsImage = given >= 2 && s.jpegTables[given - 2] == 0xFF && s.jpegTables[given - 1] == 0xD9;
    const uint32_t tables = endsImage ? given - 2 : given;
    const uint32_t skip = endsImage && StartsWithBytes(s.image, s.imageLength, {0xFF, 0xD8}) ? 2 : 0;
    joined.insert(joined.end(), s.jpegTables, s.jpegTables + tables);
    joined.insert(joined.end(), s.image + skip, s.image + s.imageLength);
    int32_t w = 0, h = 0;
    uint8_t* block = ReadJPEGQuietly(joined.data(), uint32_t(joined.size()), &w, &h);
    return Adopt(block, w, h);
}

// A whole JPEG, after an end-of-image and start-of-image pair that some writers put in front.
Pixels WholeJpeg(const VectorBitmapSource& s)
{
    const uint32_t skip = StartsWithBytes(s.image, s.imageLength, {0xFF, 0xD9, 0xFF, 0xD8}) ? 4 : 0;
    int32_t w = 0, h = 0;
    uint8_t* block = ReadJPEGQuietly(s.image + skip, s.imageLength - skip, &w, &h);
    return Adopt(block, w, h);
}

void ApplyAlpha(Pixels& pixels, const VectorBitmapSource& s)
{
    if (pixels.rgba.empty()) return;
    const int64_t limit = int64_t(pixels.width) * pixels.height;
    int64_t length = 0;
    uint8_t* alpha = ZInflate(s.alpha, s.alphaLength, limit, &length, true);
    if (alpha == nullptr) return;
    for (int64_t k = 0; k < length && k < limit; ++k) pixels.rgba[size_t(k) * 4 + 3] = alpha[k];
    MemoryManager_Free(alpha);
}

Pixels Png(const VectorBitmapSource& s)
{
    int32_t w = 0, h = 0;
    const uint8_t* shared = GR_Image_DecodeToRGBA(s.image, s.imageLength, &w, &h, false);
    Pixels out;
    // The shared reader answers a later call for the same bytes from its pixels: copy and free now.
    if (shared != nullptr && w > 0 && h > 0) {
        out.rgba.assign(shared, shared + size_t(w) * size_t(h) * 4);
        out.width = w;
        out.height = h;
    }
    GR_Image_FreeReader();
    return out;
}

Pixels Gif(const VectorBitmapSource& s)
{
    int32_t w = 0, h = 0;
    uint8_t* block = ReadGIF(s.image, s.imageLength, &w, &h);
    return Adopt(block, w, h);
}

bool UsableSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide;
}

// Rows of one-byte indices, each padded to 4 bytes, into 4-byte BGRA entries of the table.
Pixels ColourMapped(const VectorBitmapSource& s, int32_t width, int32_t height)
{
    Pixels out;
    if (!UsableSize(width, height)) return out;
    const uint64_t stride = (uint64_t(width) + 3) & ~uint64_t(3);
    if (stride * uint64_t(height) > s.imageLength) return out;
    const uint32_t entries = s.colourTableLength / 4;
    out.rgba.resize(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t index = s.image[uint64_t(y) * stride + uint64_t(x)];
            if (index >= entries) return {};
            const uint8_t* entry = s.colourTable + 4 * size_t(index);
            uint8_t* pixel = &out.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            pixel[0] = entry[2], pixel[1] = entry[1], pixel[2] = entry[0], pixel[3] = entry[3];
        }
    }
    out.width = width;
    out.height = height;
    return out;
}

Pixels Direct(const VectorBitmapSource& s, int32_t width, int32_t height)
{
    Pixels out;
    if (!UsableSize(width, height)) return out;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > s.imageLength) return out;
    out.rgba.resize(size_t(bytes));
    for (uint64_t k = 0; k < bytes; k += 4) {
        out.rgba[k] = s.image[k + 2], out.rgba[k + 1] = s.image[k + 1], out.rgba[k + 2] = s.image[k], out.rgba[k + 3] = s.image[k + 3];
    }
    out.width = width;
    out.height = height;
    return out;
}

Pixels DecodeKind(const VectorItem& item, const VectorBitmapSource& s)
{
    switch (item.bitmapKind) {
    case 0: return TablesAndImage(s);
    case 1: return WholeJpeg(s);
    case 2: {
        Pixels pixels = WholeJpeg(s);
        ApplyAlpha(pixels, s);
        return pixels;
    }
    case 3: return Png(s);
    case 4: return Gif(s);
    case 5:
    case 8: return ColourMapped(s, item.width, item.height);
    case 6:
    case 7:
    case 9: return Direct(s, item.width, item.height);
    default: return {};
    }
}

}  // namespace

void VectorBitmap_Decode(VectorItem& item, const VectorBitmapSource& source)
{
    const Pixels pixels = DecodeKind(item, source);
    if (pixels.rgba.empty()) return;
    item.textureId = GR_Texture_CreateFromData(pixels.width, pixels.height, pixels.rgba.data(), uint32_t(pixels.rgba.size()));
    if (item.textureId < 0) return;
    item.width = pixels.width;
    item.height = pixels.height;
}
