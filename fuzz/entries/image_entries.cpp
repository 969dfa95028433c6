#include "fuzz/entries/reader_entries.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"

void FuzzRead_PngImage(std::span<const uint8_t> bytes)
{
    int32_t width = 0, height = 0;
    GR_Image_PNGGetSize(bytes.data(), uint32_t(bytes.size()), &width, &height);
    GR_Image_DecodeToRGBA(bytes.data(), uint32_t(bytes.size()), &width, &height, true);
    GR_Image_FreeReader();
}

void FuzzRead_FioqImage(std::span<const uint8_t> bytes)
{
    int32_t width = 0, height = 0;
    GR_Image_FioqGetSize(bytes.data(), uint32_t(bytes.size()), &width, &height);
    MemoryManager_Free(GR_Image_DecodeFioq(bytes.data(), uint32_t(bytes.size()), &width, &height));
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
