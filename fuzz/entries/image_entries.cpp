#include "fuzz/entries/reader_entries.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

void FuzzRead_PngImage(std::span<const uint8_t> bytes)
{
    int32_t width = 0, height = 0;
    GR_Image_PNGGetSize(bytes.data(), uint32_t(bytes.size()), &width, &height);
    GR_Image_DecodeToRGBA(bytes.data(), uint32_t(bytes.size()), &width, &height, true);
    GR_Image_FreeReader();
}

namespace {

// The image read three rows at a time must fail where the whole decoding fails and otherwise
// come out the same, band by band.
void ReadFioqInBands(std::span<const uint8_t> bytes, const uint8_t* whole)
{
    constexpr int32_t kBandRows = 3;
    int32_t width = 0, height = 0;
    FioqRows* rows = GR_Image_FioqOpen(bytes.data(), uint32_t(bytes.size()), &width, &height);
    if (rows == nullptr) {
        if (whole != nullptr) std::abort();
        return;
    }
    std::vector<uint8_t> band(size_t(width) * kBandRows * 4);
    bool complete = true;
    for (int32_t top = 0; complete && top < height; top += kBandRows) {
        const int32_t count = std::min(kBandRows, height - top);
        complete = GR_Image_FioqReadRows(rows, uint32_t(count), band.data());
        const size_t bandBytes = size_t(width) * size_t(count) * 4;
        if (complete && whole != nullptr && std::memcmp(whole + size_t(width) * size_t(top) * 4, band.data(), bandBytes) != 0)
            std::abort();
    }
    GR_Image_FioqClose(rows);
    if (complete != (whole != nullptr)) std::abort();
}

}  // namespace

void FuzzRead_FioqImage(std::span<const uint8_t> bytes)
{
    int32_t width = 0, height = 0;
    GR_Image_FioqGetSize(bytes.data(), uint32_t(bytes.size()), &width, &height);
    uint8_t* whole = GR_Image_DecodeFioq(bytes.data(), uint32_t(bytes.size()), &width, &height);
    ReadFioqInBands(bytes, whole);
    MemoryManager_Free(whole);
}

void FuzzRead_JpegImage(std::span<const uint8_t> bytes)
{
    int32_t width = 0, height = 0;
    MemoryManager_Free(ReadJPEG(bytes.data(), uint32_t(bytes.size()), &width, &height));
}

void FuzzRead_GifImage(std::span<const uint8_t> bytes)
{
    int32_t width = 0, height = 0;
    MemoryManager_Free(ReadGIF(bytes.data(), uint32_t(bytes.size()), &width, &height));
}
