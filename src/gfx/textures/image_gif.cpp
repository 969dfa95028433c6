// The GIF reader: giflib reads from the bytes in memory through a cursor of the call's own, one
// record at a time, so that the screen and the first frame are checked before anything is
// allocated; later frames are read past without their rasters being kept.
#include "gfx/textures/image_decode.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kGraphicControl = 0xF9;

struct GifSource {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* destination, int count)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const uint32_t available = std::min<uint32_t>(uint32_t(std::max(count, 0)), source->size - source->position);
    // An empty image has no bytes at all, not even a pointer to copy from.
    if (available > 0) std::memcpy(destination, source->data + source->position, available);
    source->position += available;
    return int(available);
}

bool SideAllowed(int side) { return side > 0 && side <= kImageMaxSide; }

// What the reading found: the screen's pixels once the first frame is drawn, and the transparent
// index of the graphic control blocks before it.
struct GifImage {
    uint8_t* pixels = nullptr;
    int transparent = -1;
    bool framed = false;
};

// Row i of the frame in file order is row RowOf(i) of the frame.
int RowOf(int i, int height, bool interlaced)
{
    if (!interlaced) return i;
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (i < rows) return starts[pass] + i * steps[pass];
        i -= rows;
    }
    return -1;
}

// The first frame placed on the screen and clipped to it; an index past the colour table is a
// transparent black pixel, as is everything outside the frame.
bool DrawFirstFrame(GifFileType* gif, GifImage& image)
{
    const GifImageDesc& frame = gif->Image;
    if (!SideAllowed(frame.Width) || !SideAllowed(frame.Height)) return false;
    const ColorMapObject* table = gif->SColorMap != nullptr ? gif->SColorMap : frame.ColorMap;
    const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    image.pixels = static_cast<uint8_t*>(MM_Alloc(uint64_t(screenWidth) * uint64_t(screenHeight) * 4, true));
    auto* line = static_cast<GifPixelType*>(MM_Alloc(uint64_t(frame.Width), false));
    bool read = true;
    for (int i = 0; i < frame.Height && read; ++i) {
        read = DGifGetLine(gif, line, frame.Width) == GIF_OK;
        const int y = frame.Top + RowOf(i, frame.Height, frame.Interlace);
        if (!read || table == nullptr || y < 0 || y >= screenHeight) continue;
        for (int x = 0; x < frame.Width; ++x) {
            const int64_t column = int64_t(frame.Left) + x;
            const int index = line[x];
            if (column >= screenWidth || index >= table->ColorCount) continue;
            uint8_t* out = image.pixels + (int64_t(y) * screenWidth + column) * 4;
            const GifColorType& colour = table->Colors[index];
            out[0] = colour.Red, out[1] = colour.Green, out[2] = colour.Blue;
            out[3] = index == image.transparent ? 0 : 255;
        }
    }
    MemoryManager_Free(line);
    image.framed = read;
    return read;
}

bool SkipFrame(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
    while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
    }
    return true;
}

bool ReadExtension(GifFileType* gif, GifImage& image)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    while (block != nullptr) {
        if (!image.framed && code == kGraphicControl && block[0] == 4 && (block[1] & 1) != 0) image.transparent = block[4];
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
    return true;
}

bool ReadRecords(GifFileType* gif, GifImage& image)
{
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) != GIF_OK) return false;
        if (record == TERMINATE_RECORD_TYPE) return image.framed;
        bool read = true;
        if (record == IMAGE_DESC_RECORD_TYPE) {
            read = DGifGetImageDesc(gif) == GIF_OK && (image.framed ? SkipFrame(gif) : DrawFirstFrame(gif, image));
        } else if (record == EXTENSION_RECORD_TYPE) {
            read = ReadExtension(gif, image);
        }
        if (!read) return false;
    }
}

}  // namespace

uint8_t* ReadGIF(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    GifSource source{data, data != nullptr ? size : 0, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
    GifImage image;
    const bool read = gif != nullptr && SideAllowed(gif->SWidth) && SideAllowed(gif->SHeight) && ReadRecords(gif, image);
    if (read) *width = gif->SWidth, *height = gif->SHeight;
    if (gif != nullptr) DGifCloseFile(gif, &error);
    if (read) return image.pixels;
    MemoryManager_Free(image.pixels);
    DebugConsolePrintf("ReadGIF :: a GIF error occured\n");
    return nullptr;
}
