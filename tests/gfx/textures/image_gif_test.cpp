// The GIF reader on files made by giflib's encoder in the test: the first frame on its screen,
// transparency, interlaced rows, frames placed partly or wholly off the screen, indices past the
// colour table, and sizes refused before anything is allocated.
#include "gfx/textures/image_decode.h"

#include "core/memory/memory_manager.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include <gif_lib.h>

namespace {

// giflib's write callback: UserData is the vector EncodeGif hands to EGifOpen. Returning the full
// count tells giflib that the write succeeded; a smaller number counts as a write error.
int Append(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

struct GifFrame {
    int left, top, width, height;
    std::vector<uint8_t> indices;  // rows in file order
    bool interlaced = false;
    // A negative index writes no graphic control block, so no index of the frame is transparent.
    int transparent = -1;
};

// A GIF of one screen with a two-colour table (red, green) and the frames.
std::vector<uint8_t> EncodeGif(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames)
{
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, Append, &error);
    const GifColorType colours[2] = {{255, 0, 0}, {0, 255, 0}};
    ColorMapObject* table = GifMakeMapObject(2, colours);
    // Must come before the screen descriptor, since giflib writes the version signature with it;
    // graphic control blocks belong to GIF89a.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 1, 0, table);
    for (const GifFrame& frame : frames) {
        if (frame.transparent >= 0) {
            // The packed byte 1 sets only the transparency flag, the next two bytes are a zero
            // delay, and the last is the transparent index. The block applies to the image that
            // follows it, so it is written before the descriptor.
            const GifByteType control[4] = {1, 0, 0, GifByteType(frame.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr);
        // EGifPutLine takes a mutable pointer and masks the pixels in place, so it gets a copy and
        // the const frame stays as it is.
        std::vector<GifPixelType> rows(frame.indices.begin(), frame.indices.end());
        for (int y = 0; y < frame.height; ++y) EGifPutLine(gif, rows.data() + y * frame.width, frame.width);
    }
    EGifCloseFile(gif, &error);
    // The screen descriptor took its own copy of the table, which EGifCloseFile frees; this one
    // still belongs to the function.
    GifFreeMapObject(table);
    return bytes;
}

struct Decoded {
    bool ok;
    int32_t width, height;
    std::vector<uint32_t> pixels;
};

Decoded Decode(const std::vector<uint8_t>& bytes)
{
    Decoded d{false, -1, -1, {}};
    uint8_t* pixels = ReadGIF(bytes.data(), uint32_t(bytes.size()), &d.width, &d.height);
    d.ok = pixels != nullptr;
    if (d.ok) {
        // The reader's bytes are R, G, B, A, so a little-endian word has red in its low byte and
        // alpha in its high byte, as in Red = 0xFF0000FF.
        const auto* words = reinterpret_cast<const uint32_t*>(pixels);
        d.pixels.assign(words, words + size_t(d.width) * size_t(d.height));
    }
    MemoryManager_Free(pixels);
    return d;
}

constexpr uint32_t Red = 0xFF0000FF, Green = 0xFF00FF00, Clear = 0;

TEST(ImageGif, TheFirstFrameOnItsScreen)
{
    struct Case {
        const char* what;
        int screenWidth, screenHeight;
        std::vector<GifFrame> frames;
        std::vector<uint32_t> expected;
    };
    // A transparent pixel keeps its colour with alpha 0, hence 0x0000FF00, while pixels no frame
    // covers are 0. Index 3 can be encoded because GIF codes start at 2 bits even for two colours.
    // Four interlaced rows are stored in the order 0, 2, 1, 3, so 0, 0, 1, 1 in the file becomes
    // red, green, red, green.
    const Case cases[] = {
        {"whole screen", 2, 1, {{0, 0, 2, 1, {0, 1}}}, {Red, Green}},
        {"transparent index", 2, 1, {{0, 0, 2, 1, {0, 1}, false, 1}}, {Red, 0x0000FF00}},
        {"smaller frame placed on the screen", 3, 2, {{1, 1, 2, 1, {1, 0}}}, {Clear, Clear, Clear, Clear, Green, Red}},
        {"frame reaching past the screen is clipped", 2, 1, {{1, 0, 2, 1, {1, 1}}}, {Clear, Green}},
        {"frame wholly off the screen", 2, 1, {{4, 4, 2, 1, {1, 1}}}, {Clear, Clear}},
        {"an index past the two colours", 2, 1, {{0, 0, 2, 1, {3, 1}}}, {Clear, Green}},
        {"later frames are read past", 1, 1, {{0, 0, 1, 1, {0}}, {0, 0, 1, 1, {1}}}, {Red}},
        {"interlaced rows come back in order", 1, 4, {{0, 0, 1, 4, {0, 0, 1, 1}, true}}, {Red, Green, Red, Green}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(EncodeGif(c.screenWidth, c.screenHeight, c.frames));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.screenWidth);
        EXPECT_EQ(d.height, c.screenHeight);
        EXPECT_EQ(d.pixels, c.expected);
    }
}

TEST(ImageGif, RefusedFilesGiveTheConsoleLine)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut = EncodeGif(2, 1, {{0, 0, 2, 1, {0, 1}}, {0, 0, 2, 1, {1, 0}}});
    // Six bytes reach past the trailer and block terminator into the second frame but not beyond
    // it, so the first frame is still whole.
    cut.resize(cut.size() - 6);
    const Case cases[] = {
        {"a 65,535 x 65,535 screen", EncodeGif(65535, 65535, {{0, 0, 4, 4, std::vector<uint8_t>(16, 0)}})},
        {"a frame claiming 32,767 x 32,767", EncodeGif(4, 4, {{0, 0, 32767, 1, std::vector<uint8_t>(32767, 0)}})},
        {"a file cut short in a later frame", cut},
        {"no frame at all", EncodeGif(2, 2, {})},
        {"not a GIF", {'G', 'I', 'F'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts true so that the check below passes only if Decode ran and returned no pixels.
        bool ok = true;
        const std::string printed = ErrorsOf([&] { ok = Decode(c.bytes).ok; });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(Mentions(printed, "ReadGIF :: a GIF error occured"));
    }
}

}  // namespace
