/*
 * Records GIF animations through giflib into growing buffers. Gif_Open creates a buffer, writes
 * the file's header and enters the recording in the table; Gif_AddFrame reduces a surface's pixels
 * to 256 colours and appends them; Gif_Finish ends the file and hands its buffer to the caller.
 * The index in Gifs is the id that callers hold, and a finished recording's id is given out again.
 */
#include "stdlib/gif_recording/gif_recording.h"

#include "core/consoles/console.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "stdlib/gif_recording/neuquant.h"

#include <gif_lib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kOutputSize = 16384;
constexpr int32_t kLearningMinimum = 503;

// Nothing here is released by a destructor: Gif_Finish must close the writer before the slot is
// emptied. `background` is an index into the fixed palette, not a colour.
struct Gif {
    GifFileType* writer;
    int32_t buffer;
    int32_t width, height;
    uint8_t background;
};

std::vector<std::unique_ptr<Gif>> Gifs;

// giflib's user data holds the buffer's number instead of a pointer, so the buffer is looked up at
// each write. If it no longer exists, 0 bytes are reported, which giflib takes as a failed write.
int Output(GifFileType* writer, const GifByteType* bytes, int length)
{
    IBuffer* buffer = Buffer_Get(int32_t(reinterpret_cast<intptr_t>(writer->UserData)));
    return buffer != nullptr ? buffer->WriteBytes(bytes, 1, length) : 0;
}

// giflib copies a map when it is handed over, so this one may be freed when its holder leaves
// scope.
std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> ColourMap()
{
    return {GifMakeMapObject(256, nullptr), GifFreeMapObject};
}

// Eight levels of red and green and four of blue fill the 256 entries, each at the middle of its
// range: red runs from 15 to 239. The index formula must match Gif_FixedIndex.
void FillFixedPalette(ColorMapObject* map)
{
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t g = 0; g < 8; ++g) {
            for (int32_t b = 0; b < 4; ++b) {
                GifColorType& entry = map->Colors[r * 32 + g * 4 + b];
                entry.Red = GifByteType((r * 2 + 1) * 255 / 16);
                entry.Green = GifByteType((g * 2 + 1) * 255 / 16);
                entry.Blue = GifByteType((b * 2 + 1) * 255 / 8);
            }
        }
    }
}

Gif* Find(int32_t id) { return id >= 0 && size_t(id) < Gifs.size() ? Gifs[size_t(id)].get() : nullptr; }

// The first empty slot, doubling the table when none is.
size_t FreeSlot()
{
    for (size_t slot = 0; slot < Gifs.size(); ++slot) {
        if (!Gifs[slot]) return slot;
    }
    const size_t first = Gifs.size();
    // A full table of 4 grows to 8 and slot 4 is returned. Recordings are held by pointer, so they
    // do not move.
    Gifs.resize(first == 0 ? 1 : first * 2);
    return first;
}

// The loop-forever application block, then the delay, as every frame carries them.
bool PutFrameBlocks(GifFileType* writer, int32_t delay)
{
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    // GIF delays count hundredths of a second.
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    return EGifPutExtensionLeader(writer, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(writer, sizeof kApplication, kApplication) == GIF_OK &&
           EGifPutExtensionBlock(writer, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(writer) == GIF_OK &&
           EGifPutExtension(writer, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
}

}  // namespace

uint8_t Gif_FixedIndex(uint32_t colour)
{
    // Red is the lowest byte. Pure red, 0x0000FF, gives 7 * 32 = 224, whose palette entry is (239,
    // 15, 31).
    const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    return uint8_t((red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6));
}

int32_t Gif_Open(int32_t width, int32_t height, uint32_t background)
{
    // The product is taken in 64 bits so that it cannot overflow before the comparison.
    if (width < 1 || height < 1 || width > kGifMaxSide || height > kGifMaxSide || int64_t(width) * height > kGifMaxPixels)
        return -1;
    const int32_t buffer = Buffer_Create(kOutputSize, BufferKind_Grow, 1);
    if (buffer < 0) return -1;
    int error = 0;
    GifFileType* writer = EGifOpen(reinterpret_cast<void*>(intptr_t(buffer)), Output, &error);
    auto palette = ColourMap();
    if (writer != nullptr && palette) {
        FillFixedPalette(palette.get());
        // Extension blocks belong to GIF89a, and the version must be set before the screen
        // description writes the header.
        EGifSetGifVersion(writer, true);
        const uint8_t index = Gif_FixedIndex(background);
        if (EGifPutScreenDesc(writer, width, height, 8, index, palette.get()) == GIF_OK) {
            const size_t slot = FreeSlot();
            Gifs[slot] = std::make_unique<Gif>(Gif{writer, buffer, width, height, index});
            return int32_t(slot);
        }
    }
    // Closing can still write through Output, so the buffer is freed after the writer.
    if (writer != nullptr) EGifCloseFile(writer, &error);
    Buffer_Free(buffer);
    return -1;
}

bool Gif_Exists(int32_t id) { return Find(id) != nullptr; }

// `x` and `y` place the frame's top-left corner on the surface and may be negative or beyond it;
// with x = -2 the frame's first two columns are uncovered.
void Gif_AddFrame(int32_t id, const uint32_t* pixels, int32_t surfaceWidth, int32_t surfaceHeight, int32_t delay,
                  int64_t x, int64_t y, bool learned)
{
    Gif* gif = Find(id);
    if (gif == nullptr) return;
    const size_t count = size_t(gif->width) * size_t(gif->height);
    const auto inside = [&](int64_t column, int64_t row) {
        return column >= 0 && row >= 0 && column < surfaceWidth && row < surfaceHeight;
    };
    // The frame's pixel words: the surface's where it covers the frame, black elsewhere.
    std::vector<uint32_t> words(count, 0);
    // Tells black surface pixels from uncovered ones, which keep the background index when the
    // fixed palette is used.
    std::vector<bool> covered(count, false);
    for (int32_t i = 0; i < gif->height; ++i) {
        for (int32_t j = 0; j < gif->width; ++j) {
            const int64_t column = x + j, row = y + i;
            if (!inside(column, row)) continue;
            const size_t at = size_t(i) * size_t(gif->width) + size_t(j);
            words[at] = pixels[size_t(row) * size_t(surfaceWidth) + size_t(column)];
            covered[at] = true;
        }
    }
    auto map = ColourMap();
    if (!map) return;
    std::vector<GifPixelType> indices(count, gif->background);
    if (learned) {
        if (count < size_t(kLearningMinimum)) DebugConsolePrintf("Gif too small\n");
        // Each learned frame trains its own network and carries its own palette. Learning has to
        // come before the palette and the indices are read.
        auto network = std::make_unique<NeuQuant>();
        network->Learn(words.data(), count);
        const auto palette = network->Palette();
        for (size_t i = 0; i < palette.size(); ++i) map->Colors[i] = {palette[i].red, palette[i].green, palette[i].blue};
        for (size_t i = 0; i < count; ++i) indices[i] = network->Index(words[i]);
    } else {
        FillFixedPalette(map.get());
        for (size_t i = 0; i < count; ++i) {
            if (covered[i]) indices[i] = Gif_FixedIndex(words[i]);
        }
    }
    GifFileType* writer = gif->writer;
    if (!PutFrameBlocks(writer, delay) || EGifPutImageDesc(writer, 0, 0, gif->width, gif->height, false, map.get()) != GIF_OK)
        return;
    for (int32_t row = 0; row < gif->height; ++row) {
        if (EGifPutLine(writer, indices.data() + size_t(row) * size_t(gif->width), gif->width) != GIF_OK) return;
    }
}

int32_t Gif_Finish(int32_t id)
{
    Gif* gif = Find(id);
    if (gif == nullptr) return -1;
    int error = 0;
    // Closing writes the end of the file into the buffer, so it comes before the caller receives
    // it. The number is copied out before the reset destroys the recording.
    EGifCloseFile(gif->writer, &error);
    const int32_t buffer = gif->buffer;
    Gifs[size_t(id)].reset();
    return buffer;
}

// Finishing gives up each buffer, which is then freed here. Clearing the table makes ids start at
// 0 again.
void Gif_FreeAll()
{
    for (size_t id = 0; id < Gifs.size(); ++id) {
        if (Gifs[id]) Buffer_Free(Gif_Finish(int32_t(id)));
    }
    Gifs.clear();
}
