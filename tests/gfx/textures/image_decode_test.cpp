// PNG, "fioq" and "2zoq" decoding on images made here, including hostile ones.
#include "gfx/textures/image_decode.h"

#include "core/memory/memory_manager.h"
#include "core/runtime/job_worker.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Describes a PNG to be written by WritePng, with the pixels already packed for the bit depth: a
// 1-bit row of three pixels is one byte. An empty palette or paletteAlpha means that its chunk is
// left out. The test tables fill it by position, so the order of the fields matters.
struct PngLayout {
    uint32_t width, height;
    int bitDepth, colourType;
    Bytes rows;  // packed rows as libpng expects them for that depth and type
    std::vector<png_color> palette;
    Bytes paletteAlpha;
};

// Write callback for libpng, which may deliver the image in many pieces; each is appended to the
// Bytes that WritePng registered as the io pointer.
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes WritePng(const PngLayout& layout)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alpha must be set before png_write_info, which writes the chunks that
    // stand ahead of the pixel data.
    if (!layout.palette.empty()) {
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    }
    if (!layout.paletteAlpha.empty()) {
        png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    // The row size comes from the data, not from width and depth, so rows must hold exactly height
    // rows of equal length, and height must not be zero.
    size_t rowBytes = layout.rows.size() / layout.height;
    for (uint32_t y = 0; y < layout.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(layout.rows.data() + y * rowBytes));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Returns a copy of the pixels, or an empty vector when the image is refused. The decoded pixels
// belong to the shared reader, so they are copied before GR_Image_FreeReader and are not freed one
// by one; freeing the reader also makes the next call start afresh.
Bytes DecodePng(const Bytes& png, int32_t& width, int32_t& height, bool halving = false)
{
    uint8_t* pixels = GR_Image_DecodeToRGBA(png.data(), static_cast<uint32_t>(png.size()), &width, &height, halving);
    Bytes result;
    if (pixels != nullptr) {
        result.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    }
    GR_Image_FreeReader();
    return result;
}

struct PngCase {
    const char* name;
    PngLayout layout;
    Bytes expected;  // RGBA
};

TEST(ImageDecodeTest, EveryPngLayoutBecomesEightBitRgba)
{
    // Low depths are spread over the full range: the 1-bit 101 gives 255, 0, 255, and the 4-bit
    // 0xF1 gives 15 * 17 = 255 and 1 * 17 = 17. Sixteen-bit channels keep their high byte without
    // rounding, so 0x01FF becomes 0x01. In the 2-bit palette row, 0b00011000 is read from the top
    // as entries 0, 1, 2, with two bits of padding. Layouts without alpha come out with 255.
    const PngCase cases[] = {
        {"rgba8", {2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"rgb8", {1, 1, 8, PNG_COLOR_TYPE_RGB, {10, 20, 30}, {}, {}}, {10, 20, 30, 255}},
        {"gray8", {2, 1, 8, PNG_COLOR_TYPE_GRAY, {0, 200}, {}, {}}, {0, 0, 0, 255, 200, 200, 200, 255}},
        {"gray alpha 8", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {90, 7}, {}, {}}, {90, 90, 90, 7}},
        {"gray 1-bit", {3, 1, 1, PNG_COLOR_TYPE_GRAY, {0b10100000}, {}, {}},
            {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"gray 4-bit", {2, 1, 4, PNG_COLOR_TYPE_GRAY, {0xF1}, {}, {}}, {255, 255, 255, 255, 17, 17, 17, 255}},
        {"rgba16", {1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF}, {}, {}},
            {0x12, 0x56, 0x9A, 0xFF}},
        {"gray16", {1, 2, 16, PNG_COLOR_TYPE_GRAY, {0xAB, 0x00, 0x01, 0xFF}, {}, {}},
            {0xAB, 0xAB, 0xAB, 255, 0x01, 0x01, 0x01, 255}},
        {"palette", {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 0}, {{1, 2, 3}, {4, 5, 6}}, {}},
            {4, 5, 6, 255, 1, 2, 3, 255}},
        {"palette with alpha", {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 0}, {{1, 2, 3}, {4, 5, 6}}, {40, 50}},
            {4, 5, 6, 50, 1, 2, 3, 40}},
        {"palette 2-bit", {3, 1, 2, PNG_COLOR_TYPE_PALETTE, {0b00011000}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}, {}},
            {9, 9, 9, 255, 8, 8, 8, 255, 7, 7, 7, 255}},
    };
    for (const PngCase& c : cases) {
        int32_t width = 0, height = 0;
        Bytes pixels = DecodePng(WritePng(c.layout), width, height);
        EXPECT_EQ(width, int32_t(c.layout.width)) << c.name;
        EXPECT_EQ(height, int32_t(c.layout.height)) << c.name;
        EXPECT_EQ(pixels, c.expected) << c.name;
    }
}

TEST(ImageDecodeTest, HostilePngIsRefused)
{
    Bytes good = WritePng({4, 4, 8, PNG_COLOR_TYPE_RGB_ALPHA, Bytes(64, 9), {}, {}});
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes notPng = {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', 0, 0};
    // A header claiming 100000 x 1 pixels (the IHDR CRC is libpng's to check, so it is mended).
    Bytes huge = good;
    // The width is at bytes 16 to 19, high byte first, after the 8-byte signature and the chunk's
    // length and type: 0x000186A0 is 100000.
    huge[16] = 0x00;
    huge[17] = 0x01;
    huge[18] = 0x86;
    huge[19] = 0xA0;
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from byte 12, and is stored
    // high byte first at byte 29. With it mended, the width is what gets the image refused.
    uint32_t crc = static_cast<uint32_t>(crc32(0, huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i) {
        huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    const std::pair<const char*, Bytes> cases[] = {
        {"truncated", truncated}, {"not a png", notPng}, {"too wide", huge}, {"signature only", Bytes(good.begin(), good.begin() + 8)}};
    for (const auto& [name, data] : cases) {
        // The sizes start at 0 so that the -1 expected below must have been written by the
        // decoder: a refused PNG sets both, whereas a refused "fioq" image leaves them alone.
        int32_t width = 0, height = 0;
        EXPECT_EQ(GR_Image_DecodeToRGBA(data.data(), uint32_t(data.size()), &width, &height, false), nullptr) << name;
        EXPECT_EQ(width, -1) << name;
        EXPECT_EQ(height, -1) << name;
        GR_Image_FreeReader();
    }
    int32_t width = 0, height = 0;
    EXPECT_FALSE(GR_Image_PNGGetSize(huge.data(), uint32_t(huge.size()), &width, &height));
    EXPECT_TRUE(GR_Image_PNGGetSize(good.data(), uint32_t(good.size()), &width, &height));
    EXPECT_EQ(width, 4);
}

TEST(ImageDecodeTest, SharedReaderServesOnlyItsOwnData)
{
    Bytes red = WritePng({1, 1, 8, PNG_COLOR_TYPE_RGB, {255, 0, 0}, {}, {}});
    Bytes blue = WritePng({1, 1, 8, PNG_COLOR_TYPE_RGB, {0, 0, 255}, {}, {}});
    int32_t width = 0, height = 0;
    uint8_t* first = GR_Image_DecodeToRGBA(red.data(), uint32_t(red.size()), &width, &height, false);
    ASSERT_NE(first, nullptr);
    // The same data asked for again, with no free between, gives back the same buffer.
    EXPECT_EQ(GR_Image_DecodeToRGBA(red.data(), uint32_t(red.size()), &width, &height, false), first);
    // Other data must be decoded anew and not answered with the red pixel. From here on the first
    // pointer is not read again.
    uint8_t* second = GR_Image_DecodeToRGBA(blue.data(), uint32_t(blue.size()), &width, &height, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(second[2], 255);
    GR_Image_FreeReader();
}

TEST(ImageDecodeTest, TextureScaleHalvesWhileBothSidesAllow)
{
    // A scale of 4 asks for two halvings: 256x128 becomes 128x64 and then 64x32. The 2x2 image can
    // be halved just once, to the average (0 + 100 + 200 + 100) / 4 = 100, and stops at 1x1.
    GR_Image_TextureScale = 4;
    Bytes large = WritePng({256, 128, 8, PNG_COLOR_TYPE_RGB, Bytes(256 * 128 * 3, 60), {}, {}});
    Bytes tiny = WritePng({2, 2, 8, PNG_COLOR_TYPE_GRAY, {0, 100, 200, 100}, {}, {}});
    int32_t width = 0, height = 0;
    Bytes pixels = DecodePng(large, width, height, true);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(pixels[0], 60);
    pixels = DecodePng(tiny, width, height, true);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(pixels, (Bytes{100, 100, 100, 255}));
    DecodePng(tiny, width, height, false);
    EXPECT_EQ(width, 2);
    // The scale is global, so it goes back to 1 for the tests that follow.
    GR_Image_TextureScale = 1;
}

// Builds a 12-byte header and puts the ops behind it. Bytes 8 to 11 stay zero here; Zoq stores the
// unpacked size in them. Another tag can be given to make packed or unknown images.
Bytes Fioq(uint16_t width, uint16_t height, const Bytes& ops, const char* tag = "fioq")
{
    Bytes image(12 + ops.size(), 0);
    std::memcpy(image.data(), tag, 4);
    const uint16_t sizes[2] = {width, height};
    std::memcpy(image.data() + 4, sizes, 4);
    std::copy(ops.begin(), ops.end(), image.begin() + 12);
    return image;
}

Bytes Zoq(const Bytes& fioq)
{
    // bzip2 can make small input larger, so the buffer has ample room; length goes in as the
    // capacity and comes back as the size used.
    Bytes packed(fioq.size() * 2 + 600);
    unsigned int length = static_cast<unsigned int>(packed.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &length,
                  const_cast<char*>(reinterpret_cast<const char*>(fioq.data())), unsigned(fioq.size()), 9, 0, 0),
        BZ_OK);
    packed.resize(length);
    // The outer header repeats the width and height of the inner one, since an image whose two
    // headers differ is refused.
    Bytes image = Fioq(uint16_t(fioq[4] | fioq[5] << 8), uint16_t(fioq[6] | fioq[7] << 8), packed, "2zoq");
    // The size stored is that of the whole inner image, its 12-byte header included.
    uint32_t size = uint32_t(fioq.size());
    std::memcpy(image.data() + 8, &size, 4);
    return image;
}

// Unlike PNG pixels, these belong to the caller and are released with MemoryManager_Free once
// copied. An empty result means that the image was refused.
Bytes DecodeFioq(const Bytes& image, int32_t& width, int32_t& height)
{
    uint8_t* pixels = GR_Image_DecodeFioq(image.data(), uint32_t(image.size()), &width, &height);
    Bytes result;
    if (pixels != nullptr) {
        result.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        MemoryManager_Free(pixels);
    }
    return result;
}

struct FioqCase {
    const char* name;
    uint16_t width, height;
    Bytes ops;
    Bytes expected;  // RGBA of every pixel, or empty when the image is refused
};

TEST(ImageDecodeTest, FioqOpsAndTheirPackedForm)
{
    // Decoding starts from opaque black, so a run or a difference as the first op builds on this
    // pixel.
    const Bytes black = {0, 0, 0, 255};
    auto repeat = [](const Bytes& pixel, int count) {
        Bytes out;
        for (int i = 0; i < count; ++i) {
            out.insert(out.end(), pixel.begin(), pixel.end());
        }
        return out;
    };
    // Short runs hold the length less one in five bits: 0x43 gives 4. Long runs use thirteen bits
    // plus 33, so 0x7FFF gives 8191 + 33 = 8224. Differences are signed and wrap: in 0xDF 0x8F,
    // red is -1, green -8 and blue -1, which turns 0, 0, 0 into 255, 248, 255. The low bits of
    // 0xF0 to 0xFF tell which channels follow as whole bytes. The 20000-pixel case has runs enough
    // for its width, 3 * 8224 = 24672, so it is the width that is refused.
    const FioqCase cases[] = {
        {"run of 4", 2, 2, {0x43}, repeat(black, 4)},
        {"index 0 at start is transparent", 1, 1, {0x00}, {0, 0, 0, 0}},
        {"diff 0 stores in the index", 3, 1, {0xF1, 7, 0x80, 0x07}, {0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7}},
        {"all channels then alpha only", 2, 1, {0xFF, 9, 8, 7, 6, 0xF1, 100}, {9, 8, 7, 6, 9, 8, 7, 100}},
        {"0xF0 repeats", 1, 1, {0xF0}, black},
        {"red wraps", 2, 1, {0xF8, 255, 0x90}, {255, 0, 0, 255, 0, 0, 0, 255}},
                {"luma op", 1, 1, {0xC0 | 0x1F, 0x8F}, {255, 248, 255, 255}},
        {"three-byte diff", 1, 1, {0xE0 | 0x8, 0x00, 0x1F}, {240, 0, 0, 254}},
        {"long run 33", 33, 1, {0x60, 0x00}, repeat(black, 33)},
        {"long run stops at the last pixel", 8224, 1, {0x7F, 0xFF}, repeat(black, 8224)},
        {"run past the end is clipped", 3, 1, {0x5F}, repeat(black, 3)},
        {"stream ends early", 2, 2, {0x41}, {}},
        {"stream ends inside an op", 1, 1, {0xFF, 1, 2}, {}},
        {"zero width", 0, 2, {0x43}, {}},
        {"wider than allowed", 20000, 1, {0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF}, {}},
    };
    for (const FioqCase& c : cases) {
        // The packed form must give the same pixels and the same refusals as the plain one.
        for (bool packed : {false, true}) {
            Bytes image = Fioq(c.width, c.height, c.ops);
            if (packed) {
                image = Zoq(image);
            }
            // A value that no case has as a size, to show that a refused image leaves the caller's
            // width and height untouched.
            int32_t width = -7, height = -7;
            Bytes pixels = DecodeFioq(image, width, height);
            EXPECT_EQ(pixels, c.expected) << c.name << (packed ? " (2zoq)" : "");
            if (!c.expected.empty()) {
                EXPECT_EQ(width, c.width) << c.name;
                EXPECT_EQ(height, c.height) << c.name;
            } else {
                EXPECT_EQ(width, -7) << c.name;
            }
        }
    }
}

TEST(ImageDecodeTest, HostileZoqIsRefused)
{
    Bytes good = Zoq(Fioq(2, 2, {0x43}));
    Bytes damaged = good;
    // Starts at 20 to spare the 12-byte header and the first eight bytes of the packed stream, so
    // the damage lies inside the compressed data.
    for (size_t i = 20; i < damaged.size(); i += 3) {
        damaged[i] ^= 0x55;
    }
    Bytes hugeClaim = good;
    hugeClaim[8] = hugeClaim[9] = hugeClaim[10] = hugeClaim[11] = 0xFF;
    Bytes shortClaim = good;
    // Claims 12 bytes, the inner header alone, while the inner image has 13 with its single op.
    std::memset(shortClaim.data() + 8, 0, 4);
    shortClaim[8] = 12;
    // The inner image is 3x2 with six pixels, but the outer header is then changed to say a width
    // of 2.
    Bytes otherInner = Zoq(Fioq(3, 2, {0x45}));
    otherInner[4] = 2;
    Bytes nested = Zoq(Zoq(Fioq(1, 1, {0x40})));
    Bytes tooShort(good.begin(), good.begin() + 11);
    Bytes cutShort(good.begin(), good.end() - 4);
    const std::pair<const char*, Bytes> cases[] = {{"damaged stream", damaged}, {"stream cut short", cutShort}, {"unpacked size too large", hugeClaim},
        {"unpacked size too small", shortClaim}, {"inner size differs", otherInner}, {"inner not fioq", nested},
        {"shorter than a header", tooShort}, {"other tag", Fioq(1, 1, {0x40}, "xxxx")}};
    for (const auto& [name, image] : cases) {
        int32_t width = 0, height = 0;
        EXPECT_TRUE(DecodeFioq(image, width, height).empty()) << name;
    }
    int32_t width = 0, height = 0;
    EXPECT_TRUE(GR_Image_FioqGetSize(good.data(), uint32_t(good.size()), &width, &height));
    EXPECT_EQ(width, 2);
    EXPECT_FALSE(GR_Image_FioqGetSize(tooShort.data(), uint32_t(tooShort.size()), &width, &height));
}

// Read a band of rows at a time, an image comes out as it does whole, with runs and index
// references crossing the bands' edges and the last run clipped; a stream that ends early fails
// the band it ends in, and no band reads past the last row.
TEST(ImageDecodeTest, FioqRowsReadInBandsMatchTheWholeImage)
{
    // The seven ops before the last make 5 + 1 + 3 + 1 + 34 + 1 + 1 = 46 of the 63 pixels, so only
    // 17 of the last run's 32 are used.
    constexpr uint16_t Width = 7, Height = 9;
    // Runs of 5, 3, 34 and 32 (clipped) around pixel changes and an index reference.
    const Bytes ops = {0x44, 0xF8, 200, 0x42, 0xC3, 0x21, 0x60, 0x01, 0xE1, 0x23, 0x45, 0x37, 0x5F};
    for (bool packed : {false, true}) {
        Bytes image = Fioq(Width, Height, ops);
        if (packed) {
            image = Zoq(image);
        }
        int32_t width = 0, height = 0;
        const Bytes whole = DecodeFioq(image, width, height);
        ASSERT_EQ(whole.size(), size_t{Width} * Height * 4);
        // Band heights from a single row to the whole image move the edges through the runs. The
        // last band is cut to the rows that are left: bands of 4 read 4, 4 and 1.
        for (uint32_t band = 1; band <= Height; ++band) {
            FioqRows* rows = GR_Image_FioqOpen(image.data(), uint32_t(image.size()), &width, &height);
            ASSERT_NE(rows, nullptr);
            Bytes read(whole.size());
            for (uint32_t top = 0; top < Height; top += band) {
                const uint32_t count = std::min(band, Height - top);
                EXPECT_TRUE(GR_Image_FioqReadRows(rows, count, read.data() + size_t{top} * Width * 4)) << band;
            }
            // With the last row read, asking for one more must fail, and the rows already read are
            // compared afterwards, so a stray write into them would show.
            EXPECT_FALSE(GR_Image_FioqReadRows(rows, 1, read.data()));
            GR_Image_FioqClose(rows);
            EXPECT_EQ(read, whole) << "bands of " << band << (packed ? " (2zoq)" : "");
        }
    }
    const Bytes cut = Fioq(Width, Height, {0x44, 0xF8, 200, 0x42});  // 9 pixels of 63
    int32_t width = 0, height = 0;
    FioqRows* rows = GR_Image_FioqOpen(cut.data(), uint32_t(cut.size()), &width, &height);
    ASSERT_NE(rows, nullptr);
    Bytes band(size_t{Width} * 4);
    // Seven of the nine pixels fill the first row. The second row gets two and the stream ends, so
    // that read fails; the rows object still has to be closed.
    EXPECT_TRUE(GR_Image_FioqReadRows(rows, 1, band.data()));
    EXPECT_FALSE(GR_Image_FioqReadRows(rows, 1, band.data()));
    GR_Image_FioqClose(rows);
}

// The unpacked bytes arrive in pieces; an image whose ops take several pieces comes out whole.
TEST(ImageDecodeTest, ZoqLongerThanOnePieceOfUnpackingDecodes)
{
    // The ops alone are 400 * 250 = 100,000 bytes once unpacked. They pack very well, so the
    // packed image is small and the length lies in the output.
    constexpr int32_t Width = 400, Height = 250;
    Bytes ops(size_t{Width} * Height, 0xBF);  // each op: the previous pixel with red, green and blue one less
    int32_t width = 0, height = 0;
    const Bytes pixels = DecodeFioq(Zoq(Fioq(Width, Height, ops)), width, height);
    ASSERT_EQ(pixels.size(), size_t{Width} * Height * 4);
    EXPECT_EQ(pixels, DecodeFioq(Fioq(Width, Height, ops), width, height));
    // Each colour channel goes down by one per pixel and wraps: -100,000 modulo 256 is 96. A piece
    // lost or read twice would shift this last value; alpha is not touched by the op.
    EXPECT_EQ((Bytes(pixels.end() - 4, pixels.end())), (Bytes{uint8_t(-Width * Height), uint8_t(-Width * Height), uint8_t(-Width * Height), 255}));
}

TEST(ImageDecodeTest, HalvingAveragesFourSourcePixelsInPlace)
{
    // Two rows of three pixels are halved to a single one, with the same buffer as source and
    // target. The third column is left out. Red is (0 + 4 + 1 + 1) / 4 = 1 and green (0 + 8 + 1 +
    // 2) / 4 = 2, both rounded down; blue gives 4 and alpha 5.
    Bytes pixels = {0, 0, 0, 0, 4, 8, 12, 16, 255, 255, 255, 255, 1, 1, 1, 1, 1, 2, 3, 4, 4, 4, 4, 4};
    GR_Image_HalveRGBA(1, 1, pixels.data(), 3, 2, pixels.data());
    EXPECT_EQ((Bytes(pixels.begin(), pixels.begin() + 4)), (Bytes{1, 2, 4, 5}));
}

// Carries one job's result from the worker to the test. The other fields may be read only after
// done is seen as true, and the object must outlive its job.
struct JobResult {
    std::atomic<bool> done{false};
    Bytes pixels;
    int32_t width = 0, height = 0;
};

// Runs when a job finishes and takes over the pixels, so it frees them after copying. A failed job
// delivers a null pointer, with the sizes passed on as they come.
void CollectResult(uint8_t* pixels, int32_t width, int32_t height, void* user)
{
    auto* result = static_cast<JobResult*>(user);
    if (pixels != nullptr) {
        result->pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
        MemoryManager_Free(pixels);
    }
    result->width = width;
    result->height = height;
    // Set last: the atomic store makes the pixels and sizes written above visible to the thread
    // that sees it.
    result->done = true;
}

void WaitFor(const JobResult& result)
{
    while (!result.done) std::this_thread::yield();
}

TEST(ImageDecodeTest, JobsDecodeOnAWorkerAndHandThePixelsOver)
{
    Bytes png = WritePng({4, 2, 8, PNG_COLOR_TYPE_GRAY, {10, 20, 30, 40, 50, 60, 70, 80}, {}, {}});
    Bytes fioq = Fioq(2, 1, {0x41});
    int dummy = 0;
    // No pool has been set yet, so the job is refused and the callback does not run; it would take
    // user for a JobResult, which the int is not.
    EXPECT_FALSE(GR_Image_StartPNGDecodeJob(png.data(), uint32_t(png.size()), CollectResult, &dummy, false));
    JobWorkerPool pool;
    JobWorkerPool_Init(&pool, 2);
    JobWorkerPool_Start(&pool);
    AssetJobPool = &pool;
    GR_Image_TextureScale = 2;
    JobResult full, halved, packed, bad;
    ASSERT_TRUE(GR_Image_StartPNGDecodeJob(png.data(), uint32_t(png.size()), CollectResult, &full, false));
    ASSERT_TRUE(GR_Image_StartPNGDecodeJob(png.data(), uint32_t(png.size()), CollectResult, &halved, true));
    ASSERT_TRUE(GR_Image_StartFioqDecodeJob(fioq.data(), uint32_t(fioq.size()), CollectResult, &packed, true));
    // "fioq" bytes given to the PNG job: it starts, since the data is not judged until it is
    // decoded, and reports the failure through the callback. The null data below is refused at
    // once, so bad receives a single result.
    ASSERT_TRUE(GR_Image_StartPNGDecodeJob(fioq.data(), uint32_t(fioq.size()), CollectResult, &bad, true));
    EXPECT_FALSE(GR_Image_StartFioqDecodeJob(nullptr, 4, CollectResult, &bad, true));
    // Waits for the four jobs before the pool is shut down and the results, which live on this
    // stack frame, are read.
    for (JobResult* result : {&full, &halved, &packed, &bad}) WaitFor(*result);
    JobWorkerPool_Shutdown(&pool);
    AssetJobPool = nullptr;
    GR_Image_TextureScale = 1;
    EXPECT_EQ(full.width, 4);
    EXPECT_EQ(full.pixels[4 * 4], 50);  // row 1, pixel 0
    EXPECT_EQ(halved.width, 2);
    EXPECT_EQ(halved.height, 1);
    // The scale of 2 averages the first 2x2 block: (10 + 20 + 50 + 60) / 4 = 35.
    EXPECT_EQ(halved.pixels[0], (10 + 20 + 50 + 60) / 4);
    // This image stays 2x1 in spite of the scale, as its height of 1 cannot be halved.
    EXPECT_EQ(packed.pixels, (Bytes{0, 0, 0, 255, 0, 0, 0, 255}));
    EXPECT_EQ(bad.width, -1);
    EXPECT_TRUE(bad.pixels.empty());
}

}  // namespace
