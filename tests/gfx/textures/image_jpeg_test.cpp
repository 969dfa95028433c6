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
    return EncodeJpeg(space, 4, sample, {100, adobeMarker ? 1 : 0, progressive});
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
