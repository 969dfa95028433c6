// The PNG writer: libpng encodes into a growing memory block, and the file sandbox stores the
// block whole, so a failed encode or write never leaves a partial file. libpng reports errors by
// long-jumping back into EncodePNG, so EncodePNG's locals are trivially destructible and what it
// owns lives in the writer record, freed by its caller.
#include "gfx/textures/image_write.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"
#include "io/sandbox/sandbox_files.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

struct PngWriter {
    const char* failure;  // the console line of the step libpng is in
    uint8_t* bytes;       // the encoded stream
    size_t size, capacity;
    png_structp png;
    png_infop info;
    png_bytep* rows;
};

void write_png_data(png_structp png, png_bytep block, png_size_t length)
{
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (writer == nullptr) return;
    if (length > writer->capacity - writer->size) {
        size_t capacity = writer->capacity == 0 ? 4096 : writer->capacity;
        while (capacity - writer->size < length) capacity *= 2;
        auto* grown = static_cast<uint8_t*>(MM_Realloc(writer->bytes, capacity));
        if (grown == nullptr) png_error(png, "out of memory");
        writer->bytes = grown;
        writer->capacity = capacity;
    }
    std::memcpy(writer->bytes + writer->size, block, length);
    writer->size += length;
}

void FlushNothing(png_structp) {}

bool EncodePNG(PngWriter* writer, const uint8_t* pixels, uint32_t width, uint32_t height)
{
    writer->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer->png == nullptr) {
        DebugConsolePrintf("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    writer->info = png_create_info_struct(writer->png);
    if (writer->info == nullptr) {
        DebugConsolePrintf("[write_png_file] png_create_info_struct failed\n");
        return false;
    }
    writer->failure = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(writer->png)) != 0) {
        DebugConsolePrintf("%s", writer->failure);
        return false;
    }
    png_set_write_fn(writer->png, writer, write_png_data, FlushNothing);
    writer->failure = "[write_png_file] Error during writing header\n";
    png_set_IHDR(writer->png, writer->info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer->png, writer->info);
    writer->failure = "[write_png_file] Error during writing bytes";
    writer->rows = static_cast<png_bytep*>(MM_Alloc(sizeof(png_bytep) * height, false));
    if (writer->rows == nullptr) png_error(writer->png, "out of memory");
    for (uint32_t row = 0; row < height; ++row) {
        writer->rows[row] = const_cast<png_bytep>(pixels + size_t{row} * width * 4);
    }
    png_write_image(writer->png, writer->rows);
    writer->failure = "[write_png_file] Error during end of write";
    png_write_end(writer->png, nullptr);
    return true;
}

}  // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (name == nullptr || pixels == nullptr || width < 1 || height < 1 || width > kImageMaxSide ||
        height > kImageMaxSide) {
        return false;
    }
    PngWriter writer{};
    const bool encoded = EncodePNG(&writer, pixels, uint32_t(width), uint32_t(height));
    png_destroy_write_struct(&writer.png, &writer.info);
    MemoryManager_Free(writer.rows);
    const bool stored = encoded && File_WriteSaveFile(name, writer.bytes, int64_t(writer.size));
    MemoryManager_Free(writer.bytes);
    return stored;
}
