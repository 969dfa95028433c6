// The JPEG reader on files made by libjpeg's encoder in the test: greyscale, RGB and CMYK with and
// without Adobe's inversion, a frame header claiming a huge image, data that ends early, and data
// libjpeg cannot use.
#include "gfx/textures/image_decode.h"

#include "core/memory/memory_manager.h"

#include "encoded_jpeg.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 4 x 2 JPEG of one sample value per component, at the best quality.
std::vector<uint8_t> EncodeJpegSample(J_COLOR_SPACE space, const std::vector<uint8_t>& sample, bool adobeMarker = true,
    bool progressive = false)
{
    return EncodeJpeg(space, 4, sample, {100, adobeMarker ? 1 : 0, progressive, false});
}

struct DecodedJpeg {
    bool ok;
    int32_t width, height;
    uint8_t pixel[4];
};

DecodedJpeg DecodeJpeg(const std::vector<uint8_t>& bytes)
{
    DecodedJpeg d{false, -1, -1, {}};
    uint8_t* pixels = ReadJPEG(bytes.data(), uint32_t(bytes.size()), &d.width, &d.height);
    d.ok = pixels != nullptr;
    if (pixels != nullptr) std::copy_n(pixels, 4, d.pixel);
    MemoryManager_Free(pixels);
    return d;
}

// Within the loss of a best-quality encode.
void ExpectNear(const uint8_t* pixel, std::initializer_list<int> expected)
{
    int i = 0;
    for (int value : expected) EXPECT_NEAR(pixel[i++], value, 3) << "byte " << i - 1;
}

TEST(ImageJpeg, ColourSpacesBecomeRgba)
{
    struct Case {
        const char* what;
        J_COLOR_SPACE space;
        std::vector<uint8_t> sample;
        bool adobe;
        std::initializer_list<int> expected;
    };
    const Case cases[] = {
        {"greyscale", JCS_GRAYSCALE, {90}, true, {90, 90, 90, 255}},
        {"RGB", JCS_RGB, {200, 100, 50}, true, {200, 100, 50, 255}},
        // Adobe's CMYK is stored inverted: red = C x K / 255.
        {"CMYK with Adobe's marker", JCS_CMYK, {255, 128, 0, 255}, true, {255, 128, 0, 255}},
        {"CMYK without it", JCS_CMYK, {0, 127, 255, 0}, false, {255, 128, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedJpeg d = DecodeJpeg(EncodeJpegSample(c.space, c.sample, c.adobe));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, 4);
        EXPECT_EQ(d.height, 2);
        ExpectNear(d.pixel, c.expected);
    }
}

TEST(ImageJpeg, AFrameHeaderClaimingAHugeImageIsRefusedBeforeDecoding)
{
    std::vector<uint8_t> bytes = EncodeJpegSample(JCS_RGB, {1, 2, 3});
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || (bytes[i + 1] != 0xC0 && bytes[i + 1] != 0xC2)) continue;
        bytes[i + 5] = bytes[i + 7] = 0xFF;  // height and width 65,500
        bytes[i + 6] = bytes[i + 8] = 0xDC;
        break;
    }
    const std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(bytes).ok); });
    EXPECT_TRUE(Mentions(printed, "ReadJPEG :: no image of at most 16384 x 16384 pixels"));
}

// The frame header of a 4 x 2 image patched to claim `height` rows: the data then ends long
// before the picture does, as in a file cut short.
std::vector<uint8_t> ClaimingRows(std::vector<uint8_t> bytes, int height)
{
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || (bytes[i + 1] != 0xC0 && bytes[i + 1] != 0xC2)) continue;
        bytes[i + 5] = uint8_t(height >> 8);
        bytes[i + 6] = uint8_t(height);
        break;
    }
    return bytes;
}

// One scan or several (a progressive file, which libjpeg reads whole before the first row).
TEST(ImageJpeg, DataEndingBeforeThePictureIsRefusedButAMissingEndMarkerIsNot)
{
    struct Case {
        bool progressive;
        const char* refusal;
    };
    const Case cases[] = {{false, "ReadJPEG :: the image data ends at row"},
        {true, "ReadJPEG :: the data of a scan ends before its last block"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progressive ? "several scans" : "one scan");
        const std::vector<uint8_t> whole = EncodeJpegSample(JCS_RGB, {10, 20, 30}, true, c.progressive);
        std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(ClaimingRows(whole, 12000)).ok); });
        EXPECT_TRUE(Mentions(printed, c.refusal)) << printed;

        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole.back(), 0xD9);
        const std::vector<uint8_t> unended(whole.begin(), whole.end() - 2);
        printed = ErrorsOf([&] {
            const DecodedJpeg d = DecodeJpeg(unended);
            EXPECT_TRUE(d.ok);
            ExpectNear(d.pixel, {10, 20, 30, 255});
        });
        EXPECT_EQ(printed, "");
    }
}

// libjpeg's own decoding of a file it reads without complaint, three samples a pixel.
std::vector<uint8_t> LibjpegRgb(const std::vector<uint8_t>& bytes)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> rgb(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {rgb.data() + size_t(info.output_scanline) * info.output_width * 3};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rgb;
}

// A noisy gradient as a camera makes it, and flat pictures, whose files of several scans hold the
// fewest bits a block libjpeg's encoder writes (about two: the DC value's code and its last bit).
TEST(ImageJpeg, PhotographsOfOneScanOrSeveralLoadWhole)
{
    const auto photo = [](int x, int y, int c) { return uint8_t((x * 3 + y * 2 + c * 70 + (x * 7919 ^ y * 104729) % 23) & 0xFF); };
    const auto flat = [](int, int, int c) { return uint8_t(40 + c * 80); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int width, height;
    };
    const Case cases[] = {
        {"photo of one scan", EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo), 320, 240},
        {"photo of several scans", EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo, {85, -1, true, false}), 320, 240},
        {"flat picture of several scans, its tables made for it",
            EncodeJpegPicture(JCS_RGB, 1200, 900, 3, flat, {75, -1, true, true}), 1200, 900},
        {"grey flat picture of several scans",
            EncodeJpegPicture(JCS_GRAYSCALE, 512, 512, 1, flat, {75, -1, true, true}), 512, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> expected = LibjpegRgb(c.bytes);
        int32_t width = -1, height = -1;
        std::string printed;
        uint8_t* pixels = nullptr;
        printed = ErrorsOf([&] { pixels = ReadJPEG(c.bytes.data(), uint32_t(c.bytes.size()), &width, &height); });
        EXPECT_EQ(printed, "");
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        size_t differing = 0;
        for (size_t p = 0; p < size_t(c.width) * size_t(c.height); ++p) {
            differing += pixels[p * 4] != expected[p * 3] || pixels[p * 4 + 1] != expected[p * 3 + 1] ||
                         pixels[p * 4 + 2] != expected[p * 3 + 2] || pixels[p * 4 + 3] != 255;
        }
        EXPECT_EQ(differing, 0u);
        MemoryManager_Free(pixels);
    }
}

// Several scans are read whole before the first row, so a file needs a bit for each block before
// that read begins; a file with one bit a block more is read and meets the end of its data.
TEST(ImageJpeg, AFileOfSeveralScansWithFewerBitsThanBlocksIsRefusedBeforeItsScansAreRead)
{
    const size_t size = EncodeJpeg(JCS_GRAYSCALE, 64, {90}, {100, 1, true, false}).size();
    ASSERT_LT(size * 8, 16384u);
    struct Case {
        int height;
        const char* refusal;
    };
    const Case cases[] = {
        {int(size) * 8, "ReadJPEG :: the data of a scan ends before its last block"},
        {int(size) * 8 + 1, "bytes are too few for the 64 x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const std::vector<uint8_t> bytes =
            ClaimingRows(EncodeJpeg(JCS_GRAYSCALE, 64, {90}, {100, 1, true, false}), c.height);
        ASSERT_EQ(bytes.size(), size);
        const std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(bytes).ok); });
        EXPECT_TRUE(Mentions(printed, c.refusal)) << printed;
    }
}

// 193 bytes of several scans declaring 9,731 x 11,265 pixels in three components: the library's
// read of its scans took seconds before it came to the end of the data.
TEST(ImageJpeg, AFewBytesDeclaringAHugePictureOfSeveralScansAreRefusedBeforeTheRead)
{
    const std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x06, 0x07, 0x08, 0x09, 0x09, 0x08,
        0x0A, 0x0C, 0x11, 0x03, 0x00, 0x11, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x0E, 0x00, 0x00, 0x00, 0xFC, 0x32, 0x32,
        0x32, 0x32, 0x32, 0xB3, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB,
        0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0x85, 0x10,
        0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
        0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x12,
        0x32, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x2C, 0x01, 0x26, 0x03, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
        0x01, 0x03, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00};
    ASSERT_EQ(bytes.size(), 193u);
    const std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(bytes).ok); });
    EXPECT_TRUE(Mentions(printed, "ReadJPEG :: 193 bytes are too few for the 9731 x 11265 pixels of a file of several scans"))
        << printed;
}

TEST(ImageJpeg, DataLibjpegCannotUseGivesNoImageAndTheProcessGoesOn)
{
    const ErrorsShown shown;
    const std::vector<std::vector<uint8_t>> inputs = {{0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02}, {}, {0x00, 0x11, 0x22}};
    for (const std::vector<uint8_t>& bytes : inputs) {
        testing::internal::CaptureStderr();
        ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(bytes).ok); });
        testing::internal::GetCapturedStderr();
    }
    const DecodedJpeg d = DecodeJpeg(EncodeJpegSample(JCS_RGB, {10, 20, 30}));  // the reader still works afterwards
    EXPECT_TRUE(d.ok);
}

}  // namespace
