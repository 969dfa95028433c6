#include "fuzz/entries/reader_entries.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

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

namespace {

struct HeaderErrors {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
};

[[noreturn]] void LeaveHeaderRead(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<HeaderErrors*>(info->err)->exit, 1);
}

// The pixels a JPEG's frame header declares, 0 when libjpeg cannot read its headers. Datastreams
// of tables only are read past as the reader does: the picture is the first one after them.
uint64_t DeclaredJpegPixels(std::span<const uint8_t> bytes)
{
    jpeg_decompress_struct info{};
    HeaderErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = LeaveHeaderRead;
    errors.manager.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    uint64_t pixels = 0;
    if (setjmp(errors.exit) == 0) {
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        int header = jpeg_read_header(&info, FALSE);
        while (header == JPEG_HEADER_TABLES_ONLY && info.src->bytes_in_buffer > 0) header = jpeg_read_header(&info, FALSE);
        if (header == JPEG_HEADER_OK) pixels = uint64_t(info.image_width) * info.image_height;
    }
    jpeg_destroy_decompress(&info);
    return pixels;
}

}  // namespace

// A valid file of a few bytes may declare a 16384 x 16384 picture, whose gigabyte of pixels the
// reader honestly takes seconds to write (tens under the sanitizers): every such input would be a
// timeout that finds nothing. Pictures past 4096 x 4096 are left to the reader's tests and
// bench_jpeg_loads.
void FuzzRead_JpegImage(std::span<const uint8_t> bytes)
{
    constexpr uint64_t kMostPixels = uint64_t(4096) * 4096;
    if (DeclaredJpegPixels(bytes) > kMostPixels) return;
    int32_t width = 0, height = 0;
    MemoryManager_Free(ReadJPEG(bytes.data(), uint32_t(bytes.size()), &width, &height));
}

void FuzzRead_GifImage(std::span<const uint8_t> bytes)
{
    int32_t width = 0, height = 0;
    MemoryManager_Free(ReadGIF(bytes.data(), uint32_t(bytes.size()), &width, &height));
}
