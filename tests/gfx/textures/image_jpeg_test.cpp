// The JPEG reader on files made by libjpeg's encoder in the test: greyscale, RGB and CMYK with and
// without Adobe's inversion, every kind of file the encoder writes against libjpeg's own decoding,
// a frame header claiming a huge image, data that ends early, files of many scans cut and repeated
// from the encoder's, and data libjpeg cannot use.
#include "gfx/textures/image_decode.h"

#include "core/memory/memory_manager.h"

#include "encoded_jpeg.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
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

// libjpeg's decompressor over a file's bytes with its headers read; destroyed with the struct.
struct HeadersRead {
    explicit HeadersRead(const std::vector<uint8_t>& bytes)
    {
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
    }
    ~HeadersRead() { jpeg_destroy_decompress(&info); }
    HeadersRead(const HeadersRead&) = delete;
    HeadersRead& operator=(const HeadersRead&) = delete;

    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
};

// libjpeg's own decoding of a file, with no bound on its work, as RGBA: CMYK becomes RGB as the
// reader makes it (red = C x K / 255 of Adobe's inverted samples, else of the samples' complements).
std::vector<uint8_t> LibjpegRgba(const std::vector<uint8_t>& bytes)
{
    HeadersRead file(bytes);
    jpeg_decompress_struct& info = file.info;
    jpeg_start_decompress(&info);
    const size_t width = info.output_width, components = size_t(info.output_components);
    std::vector<uint8_t> rgba(width * info.output_height * 4), row(width * components);
    while (info.output_scanline < info.output_height) {
        uint8_t* out = rgba.data() + size_t(info.output_scanline) * width * 4;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (size_t x = 0; x < width; ++x, out += 4) {
            const uint8_t* in = row.data() + x * components;
            for (size_t c = 0; c < 3; ++c) {
                if (components != 4) out[c] = in[components == 1 ? 0 : c];
                else if (info.saw_Adobe_marker) out[c] = uint8_t(in[c] * in[3] / 255u);
                else out[c] = uint8_t((255u - in[c]) * (255u - in[3]) / 255u);
            }
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    return rgba;
}

// The reader loads the file quietly, and every byte of its picture is the one libjpeg decodes.
void ExpectLoadsAsLibjpegDecodes(const std::vector<uint8_t>& bytes, int width, int height)
{
    const std::vector<uint8_t> expected = LibjpegRgba(bytes);
    int32_t readWidth = -1, readHeight = -1;
    uint8_t* pixels = nullptr;
    const std::string printed =
        ErrorsOf([&] { pixels = ReadJPEG(bytes.data(), uint32_t(bytes.size()), &readWidth, &readHeight); });
    EXPECT_EQ(printed, "");
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(readWidth, width);
    EXPECT_EQ(readHeight, height);
    ASSERT_EQ(expected.size(), size_t(width) * size_t(height) * 4);
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += pixels[i] != expected[i];
    EXPECT_EQ(differing, 0u);
    MemoryManager_Free(pixels);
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
        ExpectLoadsAsLibjpegDecodes(c.bytes, c.width, c.height);
    }
}

// The blocks of 8 x 8 samples of a file's picture over its components, from its headers.
uint64_t BlocksOf(const std::vector<uint8_t>& bytes)
{
    HeadersRead file(bytes);
    jpeg_decompress_struct& info = file.info;
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks;
}

// A script of a whole-band scan for each of 11 bits of every coefficient, DC and AC, as far as
// libjpeg's encoder lets successive approximation go, interleaving the DC scans of `components`.
std::vector<jpeg_scan_info> EveryBitScript(int components)
{
    std::vector<jpeg_scan_info> scans;
    for (int al = 10; al >= 0; --al) {
        jpeg_scan_info dc{components, {0, 1, 2, 3}, 0, 0, al == 10 ? 0 : al + 1, al};
        scans.push_back(dc);
    }
    for (int c = 0; c < components; ++c)
        for (int al = 10; al >= 0; --al) scans.push_back({1, {c}, 1, 63, al == 10 ? 0 : al + 1, al});
    return scans;
}

// A script of 100 scans, the most libjpeg's tools write: the DC values, then each AC coefficient of
// the first component alone, first its high bits and then, for as many as are left, its last bit;
// the other components' AC coefficients in a scan each.
std::vector<jpeg_scan_info> HundredScanScript(int components)
{
    std::vector<jpeg_scan_info> scans = {{components, {0, 1, 2}, 0, 0, 0, 0}};
    for (int k = 1; k < DCTSIZE2; ++k) scans.push_back({1, {0}, k, k, 0, 1});
    for (int c = 1; c < components; ++c) scans.push_back({1, {c}, 1, 63, 0, 0});
    for (int k = 1; scans.size() < 100; ++k) scans.push_back({1, {0}, k, k, 1, 0});
    return scans;
}

// Arithmetic coding spends far less than a bit on a block of a flat picture, so these hold fewer
// bits than blocks; with them every kind of file libjpeg's encoder writes: one scan or several,
// Huffman or arithmetic coding, scan scripts of one's own, restart markers, grey and CMYK.
TEST(ImageJpeg, EveryKindOfFileTheEncoderWritesLoadsAsLibjpegDecodesIt)
{
    const auto photo = [](int x, int y, int c) { return uint8_t((x * 5 + y * 3 + c * 60 + (x * 7919 ^ y * 104729) % 31) & 0xFF); };
    const auto flat = [](int, int, int c) { return uint8_t(90 + c * 50); };
    // A 64 x 64 logo, a disc in a square, on a flat background.
    const auto logo = [](int x, int y, int c) {
        const int dx = x - 1000, dy = y - 1000;
        if (dx < -32 || dx >= 32 || dy < -32 || dy >= 32) return uint8_t(30 + c * 20);
        return uint8_t(dx * dx + dy * dy < 30 * 30 ? 220 - c * 90 : 250);
    };
    JpegSettings arithmeticProgressive{75, -1, true, false, true};
    JpegSettings oneComponentScans{75, -1, false, false, true};
    oneComponentScans.scans = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    JpegSettings logoSettings{95, -1, true, false, true};
    JpegSettings restarts{85, -1, false, false, false, 3};
    JpegSettings storedRgb{85, -1, true, false, true};
    storedRgb.stored = JCS_RGB;
    JpegSettings fullChroma{90};
    fullChroma.fullChroma = true;
    JpegSettings progressiveRestarts{85, -1, true, true, false, 5};
    JpegSettings arithmeticRestarts{85, -1, true, false, true, 7};
    JpegSettings everyBitGrey{75, -1, false, false, false, 0, EveryBitScript(1)};
    JpegSettings everyBitArithmetic{75, -1, false, false, true, 0, EveryBitScript(3)};
    JpegSettings hundredGrey{75, -1, false, false, false, 0, HundredScanScript(1)};
    JpegSettings hundredArithmetic{75, -1, false, false, true, 0, HundredScanScript(1)};
    JpegSettings hundredColour{75, -1, false, false, true, 0, HundredScanScript(3)};
    // The spectral selection of libjpeg's documentation: DC interleaved, then bands of AC.
    JpegSettings bands{80};
    bands.scans = {{3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 2, 0, 0}, {1, {0}, 3, 5, 0, 0}, {1, {1}, 1, 63, 0, 0},
        {1, {2}, 1, 63, 0, 0}, {1, {0}, 6, 9, 0, 0}, {1, {0}, 10, 63, 0, 0}};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int width, height;
        bool fewerBitsThanBlocks;
    };
    const Case cases[] = {
        {"flat grey 4000 x 4000, arithmetic, progressive",
            EncodeJpegPicture(JCS_GRAYSCALE, 4000, 4000, 1, flat, arithmeticProgressive), 4000, 4000, true},
        {"flat colour 4000 x 4000, arithmetic, three scans of one component",
            EncodeJpegPicture(JCS_RGB, 4000, 4000, 3, flat, oneComponentScans), 4000, 4000, true},
        {"flat colour 1024 x 1024, quality 95, arithmetic, progressive",
            EncodeJpegPicture(JCS_RGB, 1024, 1024, 3, flat, logoSettings), 1024, 1024, true},
        {"flat grey 1024 x 1024, arithmetic, progressive",
            EncodeJpegPicture(JCS_GRAYSCALE, 1024, 1024, 1, flat, arithmeticProgressive), 1024, 1024, true},
        {"a logo on a flat 2048 x 2048 background, quality 95, arithmetic, progressive",
            EncodeJpegPicture(JCS_RGB, 2048, 2048, 3, logo, logoSettings), 2048, 2048, true},
        {"photo, arithmetic", EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo, {75, -1, false, false, true}), 320, 240,
            false},
        {"photo, arithmetic, progressive", EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo, arithmeticProgressive), 320,
            240, false},
        {"photo, restarts every 3 MCUs", EncodeJpegPicture(JCS_RGB, 333, 211, 3, photo, restarts), 333, 211, false},
        {"photo, progressive, tables made for it, restarts every 5 MCUs",
            EncodeJpegPicture(JCS_RGB, 333, 211, 3, photo, progressiveRestarts), 333, 211, false},
        {"photo, arithmetic, progressive, restarts every 7 MCUs",
            EncodeJpegPicture(JCS_RGB, 333, 211, 3, photo, arithmeticRestarts), 333, 211, false},
        {"photo stored as RGB, arithmetic, progressive", EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo, storedRgb),
            320, 240, false},
        {"photo with chroma for every pixel", EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo, fullChroma), 320, 240,
            false},
        {"grey photo, progressive", EncodeJpegPicture(JCS_GRAYSCALE, 301, 199, 1, photo, {75, -1, true}), 301, 199,
            false},
        {"CMYK photo with Adobe's marker, arithmetic, progressive",
            EncodeJpegPicture(JCS_CMYK, 200, 150, 4, photo, {75, 1, true, false, true}), 200, 150, false},
        {"CMYK photo without it, progressive", EncodeJpegPicture(JCS_CMYK, 200, 150, 4, photo, {75, 0, true}), 200,
            150, false},
        {"photo, bands of coefficients in scans of their own", EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo, bands),
            320, 240, false},
        {"flat grey 2048 x 2048, a scan for each bit of each coefficient",
            EncodeJpegPicture(JCS_GRAYSCALE, 2048, 2048, 1, flat, everyBitGrey), 2048, 2048, false},
        {"flat colour 2048 x 2048, arithmetic, a scan for each bit of each coefficient",
            EncodeJpegPicture(JCS_RGB, 2048, 2048, 3, flat, everyBitArithmetic), 2048, 2048, false},
        {"photo, arithmetic, a scan for each bit of each coefficient",
            EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo, everyBitArithmetic), 320, 240, false},
        {"flat grey 2048 x 2048, 100 scans", EncodeJpegPicture(JCS_GRAYSCALE, 2048, 2048, 1, flat, hundredGrey), 2048,
            2048, false},
        {"flat grey 2048 x 2048, arithmetic, 100 scans",
            EncodeJpegPicture(JCS_GRAYSCALE, 2048, 2048, 1, flat, hundredArithmetic), 2048, 2048, true},
        {"flat colour 2048 x 2048, arithmetic, 100 scans",
            EncodeJpegPicture(JCS_RGB, 2048, 2048, 3, flat, hundredColour), 2048, 2048, true},
        {"photo, arithmetic, 100 scans", EncodeJpegPicture(JCS_RGB, 320, 240, 3, photo, hundredColour), 320, 240,
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        if (c.fewerBitsThanBlocks) {
            EXPECT_LT(c.bytes.size() * 8, BlocksOf(c.bytes));
        }
        ExpectLoadsAsLibjpegDecodes(c.bytes, c.width, c.height);
    }
}

// A Huffman-coded file spends at least a bit on each block, and several scans are read whole and
// the picture allocated before the first row, so a file needs a bit for each block before either;
// a file with one bit a block more is read and meets the end of its data.
TEST(ImageJpeg, AHuffmanFileWithFewerBitsThanBlocksIsRefusedBeforeItsScansAreReadOrItsPictureAllocated)
{
    struct Case {
        bool progressive;
        int extraRows;
        const char* refusal;
    };
    const Case cases[] = {
        {true, 0, "ReadJPEG :: the data of a scan ends before its last block"},
        {true, 1, "bytes are too few for the 64 x "},
        {false, 0, "ReadJPEG :: the image data ends at row"},
        {false, 1, "bytes are too few for the 64 x "},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> whole = EncodeJpeg(JCS_GRAYSCALE, 64, {90}, {100, 1, c.progressive, false});
        const int height = int(whole.size()) * 8 + c.extraRows;
        SCOPED_TRACE(std::string(c.progressive ? "several scans, " : "one scan, ") + std::to_string(height) + " rows");
        ASSERT_LT(height, 16384);
        const std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(ClaimingRows(whole, height)).ok); });
        EXPECT_TRUE(Mentions(printed, c.refusal)) << printed;
    }
}

// A file cut at its scans: what comes before the first, each scan with the tables written just
// before it, and the end marker after the last.
struct JpegScans {
    std::vector<uint8_t> head;
    std::vector<std::vector<uint8_t>> scans;
};

JpegScans SplitScans(const std::vector<uint8_t>& bytes)
{
    JpegScans split;
    size_t at = 2, scanStart = 0;
    while (at + 4 <= bytes.size() && bytes[at + 1] != 0xD9) {
        const uint8_t marker = bytes[at + 1];
        size_t end = at + 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) split.head.assign(bytes.begin(), bytes.begin() + long(end)), scanStart = end;
        if (marker == 0xDA) {
            // Coded data runs to the next marker other than a stuffed zero or a restart.
            while (end + 1 < bytes.size() &&
                   !(bytes[end] == 0xFF && bytes[end + 1] != 0 && (bytes[end + 1] < 0xD0 || bytes[end + 1] > 0xD7)))
                ++end;
            split.scans.emplace_back(bytes.begin() + long(scanStart), bytes.begin() + long(end));
            scanStart = end;
        }
        at = end;
    }
    return split;
}

// A flat picture's file made with `script`, its scan `repeated` written `times` in a row.
std::vector<uint8_t> RepeatingScan(J_COLOR_SPACE space, int side, bool arithmetic, const std::vector<jpeg_scan_info>& script,
    size_t repeated, int times)
{
    const int components = space == JCS_GRAYSCALE ? 1 : 3;
    JpegSettings settings{75, -1, false, false, arithmetic, 0, script};
    const JpegScans split = SplitScans(
        EncodeJpegPicture(space, side, side, components, [](int, int, int c) { return uint8_t(100 + c * 30); }, settings));
    EXPECT_EQ(split.scans.size(), script.size());
    std::vector<uint8_t> bytes = split.head;
    for (size_t i = 0; i < split.scans.size(); ++i)
        for (int n = 0; n < (i == repeated ? times : 1); ++n)
            bytes.insert(bytes.end(), split.scans[i].begin(), split.scans[i].end());
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

// The visits to blocks and the work, counted in coefficients, a file's scans may do: those of
// libjpeg's own progressive script over the picture (6 visits of every block, 64 a visit), or of
// 2^23 visits if more, but no more than the busiest script of libjpeg's tools (11 visits of every
// block and 89 of each block of the largest component, 32 a visit, and 11 sends of each
// coefficient); and 8 visits and 128 for each byte of the file.
struct WorkAllowed {
    uint64_t visits, work;
};

WorkAllowed WorkAllowedFor(uint64_t blocks, uint64_t largestComponentBlocks, uint64_t bytes)
{
    const uint64_t busiestVisits = 11 * blocks + 89 * largestComponentBlocks;
    const uint64_t busiestWork = busiestVisits * 32 + blocks * 11 * 64;
    const uint64_t scriptVisits = std::max<uint64_t>(6 * blocks, uint64_t(1) << 23);
    return {std::min(busiestVisits, scriptVisits) + bytes * 8, std::min(busiestWork, scriptVisits * 64) + bytes * 128};
}

// libjpeg reads every block of a scan even when the scan is nothing but runs of empty blocks, a
// few bytes for 32,767 blocks, so a file of many such scans costs scans x blocks: 2,000 scans of
// an 8192 x 8192 picture in 200 KB took 17 s. The work a load may do is bounded (WorkAllowedFor): a
// scan visits each block of its components for 32 besides the coefficients of its band. A file is
// refused before the scan that goes past that, or loads as libjpeg decodes it.
TEST(ImageJpeg, ScansAskingMoreWorkThanThePictureAndItsBytesAllowAreRefusedBeforeTheyAreRead)
{
    const jpeg_scan_info dc{1, {0}, 0, 0, 0, 0}, colourDc{3, {0, 1, 2}, 0, 0, 0, 0};
    const jpeg_scan_info ac{1, {0}, 1, 63, 0, 0}, acFirstBit{1, {0}, 1, 63, 0, 1}, acRefine{1, {0}, 1, 63, 1, 0};
    const std::vector<jpeg_scan_info> dcThenAc = {dc, ac}, refining = {dc, acFirstBit, acRefine},
                                      colour = {colourDc, ac, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}};
    struct Case {
        const char* what;
        J_COLOR_SPACE space;
        int side;
        bool arithmetic;
        const std::vector<jpeg_scan_info>& script;
        size_t repeated;
        int times;
        bool refused;
    };
    const Case cases[] = {
        {"AC first scans of empty blocks", JCS_GRAYSCALE, 2048, false, dcThenAc, 1, 600, true},
        {"the same scans at 4096 x 4096", JCS_GRAYSCALE, 4096, false, dcThenAc, 1, 1200, true},
        {"a few of them", JCS_GRAYSCALE, 2048, false, dcThenAc, 1, 8, false},
        {"AC refinement scans of empty blocks", JCS_GRAYSCALE, 2048, false, refining, 2, 600, true},
        {"arithmetic AC first scans", JCS_GRAYSCALE, 2048, true, dcThenAc, 1, 600, true},
        {"arithmetic DC scans", JCS_GRAYSCALE, 2048, true, dcThenAc, 0, 600, true},
        {"arithmetic DC scans of three components", JCS_RGB, 1024, true, colour, 0, 600, true},
        {"Huffman DC scans, whose bits pay for them", JCS_GRAYSCALE, 256, false, dcThenAc, 0, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = RepeatingScan(c.space, c.side, c.arithmetic, c.script, c.repeated, c.times);
        const uint64_t blocks = BlocksOf(bytes), lumaBlocks = uint64_t(c.side / 8) * uint64_t(c.side / 8);
        const WorkAllowed allowed = WorkAllowedFor(blocks, lumaBlocks, bytes.size());
        uint64_t spent = 0, visits = 0;
        int stop = 0, scan = 0;
        for (size_t i = 0; i < c.script.size() && stop == 0; ++i) {
            const jpeg_scan_info& s = c.script[i];
            const uint64_t visited = s.comps_in_scan == 1 ? lumaBlocks : blocks;
            for (int n = 0; n < (i == c.repeated ? c.times : 1) && stop == 0; ++n) {
                spent += visited * uint64_t(32 + s.Se - s.Ss + 1), visits += visited, ++scan;
                if (spent > allowed.work || visits > allowed.visits) stop = scan;
            }
        }
        EXPECT_EQ(stop != 0, c.refused) << "stopping at scan " << stop;
        if (stop == 0) {
            ExpectLoadsAsLibjpegDecodes(bytes, c.side, c.side);
            continue;
        }
        const std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(bytes).ok); });
        const std::string expected = "ReadJPEG :: scan " + std::to_string(stop) + " asks more decoding than " +
                                     std::to_string(c.side) + " x " + std::to_string(c.side) + " pixels in " +
                                     std::to_string(bytes.size()) + " bytes allow";
        EXPECT_TRUE(Mentions(printed, expected.c_str())) << printed;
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
    EXPECT_TRUE(Mentions(printed, "ReadJPEG :: 193 bytes are too few for the 9731 x 11265 pixels of a Huffman-coded file"))
        << printed;
}

// A restart marker a scan lacks sends libjpeg looking for it at the next marker, and when that is
// of another kind the scan's data has ended: libjpeg warns and decodes the rest of the scan without
// data, one interval at a time. A file of many scans without data and a restart interval of 1 (the
// first row is 4,807 bytes declaring 16384 x 16384 CMYK pixels, which took minutes) is refused at
// its first missing marker, before the rest of its scans are read or its picture allocated, with
// any number of scans and any interval; so is a file of several scans cut short.
TEST(ImageJpeg, AScanWhoseDataEndsBeforeARestartMarkerIsRefusedAtOnce)
{
    struct Case {
        int side, scans, interval;
    };
    const Case cases[] = {{16384, 469, 1}, {16384, 4, 1}, {16384, 1, 1}, {16384, 40, 255}, {4096, 469, 7},
        {2048, 2, 65535 / 2}, {64, 9, 1}, {64, 3, 2}, {16, 5, 3}, {16, 5, 4}, {64, 3, 64}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = EmptyScansJpeg(c.side, c.scans, c.interval);
        SCOPED_TRACE(std::to_string(c.side) + " pixels square, " + std::to_string(c.scans) + " scans, restarts every " +
                     std::to_string(c.interval) + " MCUs, " + std::to_string(bytes.size()) + " bytes");
        if (c.side == 16384 && c.scans == 469) {
            EXPECT_EQ(bytes.size(), 4807u);
        }
        // A scan of one interval needs no marker: such a file is a valid flat picture.
        const bool refused = uint64_t(c.interval) < uint64_t(c.side / 8) * uint64_t(c.side / 8);
        const std::string printed = ErrorsOf([&] { EXPECT_EQ(DecodeJpeg(bytes).ok, !refused); });
        if (refused) {
            EXPECT_TRUE(Mentions(printed, "ReadJPEG :: the data of a scan ends before its last block")) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
    }
    // The same files without restarts are valid flat pictures (arithmetic coding needs no bytes for
    // one) and load as libjpeg decodes them.
    for (int scans : {1, 4, 9}) ExpectLoadsAsLibjpegDecodes(EmptyScansJpeg(64, scans, 0), 64, 64);
}

// The intervals of every scan a file's restart markers end, whatever the coding and scans: files
// libjpeg's encoder writes with a marker after every MCU, then cut just after one of the markers
// of scan `scan` (counted from 0), so that every scan before it is whole and it ends early.
TEST(ImageJpeg, AFileCutAtARestartMarkerIsRefusedUnlessOnlyItsLastRowsAreMissing)
{
    const auto photo = [](int x, int y, int c) { return uint8_t((x * 5 + y * 3 + c * 60 + (x * 7919 ^ y * 104729) % 31) & 0xFF); };
    for (const bool progressive : {false, true}) {
        for (const bool arithmetic : {false, true}) {
            const std::vector<uint8_t> whole =
                EncodeJpegPicture(JCS_RGB, 160, 160, 3, photo, {75, -1, progressive, false, arithmetic, 1});
            const JpegScans split = SplitScans(whole);
            for (size_t scan = 0; scan < split.scans.size(); scan += progressive ? 3 : 1) {
                SCOPED_TRACE(std::string(progressive ? "progressive" : "sequential") +
                             (arithmetic ? ", arithmetic" : ", Huffman") + ", cut in scan " + std::to_string(scan));
                std::vector<uint8_t> bytes = split.head;
                for (size_t i = 0; i < scan; ++i) bytes.insert(bytes.end(), split.scans[i].begin(), split.scans[i].end());
                const std::vector<uint8_t>& cut = split.scans[scan];
                // Just after the scan's fourth restart marker.
                size_t at = 0;
                for (int markers = 0; at + 1 < cut.size() && markers < 4; ++at)
                    markers += cut[at] == 0xFF && cut[at + 1] >= JPEG_RST0 && cut[at + 1] <= JPEG_RST0 + 7;
                bytes.insert(bytes.end(), cut.begin(), cut.begin() + long(at + 1));
                bytes.insert(bytes.end(), {0xFF, 0xD9});
                const std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(bytes).ok); });
                EXPECT_TRUE(Mentions(printed, progressive ? "ReadJPEG :: the data of a scan ends before its last block"
                                                          : "ReadJPEG :: the image data ends at row"))
                    << printed;
            }
        }
    }
}

// The same photograph with a marker after every MCU, each of them numbered 4 past its place:
// libjpeg warns at each, drops it and decodes on correctly. One scan warns once for each of its
// intervals, fewer than the picture's blocks, and loads; the scans of a progressive file warn more
// often than the picture has blocks, and the file is refused as corrupt in that many places.
TEST(ImageJpeg, AFileWarnedCorruptInMorePlacesThanItsPictureHasBlocksIsRefused)
{
    const auto photo = [](int x, int y, int c) { return uint8_t((x * 3 + y * 7 + c * 50 + (x * 7919 ^ y * 104729) % 29) & 0xFF); };
    struct Case {
        const char* what;
        J_COLOR_SPACE space;
        int components;
        JpegSettings settings;
        bool refused;
    };
    const Case cases[] = {
        {"colour, one scan", JCS_RGB, 3, {75, -1, false, false, false, 1}, false},
        {"colour, one scan, arithmetic", JCS_RGB, 3, {75, -1, false, false, true, 1}, false},
        {"grey, one scan", JCS_GRAYSCALE, 1, {75, -1, false, false, false, 1}, false},
        {"CMYK, one scan, arithmetic", JCS_CMYK, 4, {75, 1, false, false, true, 1}, false},
        {"colour, progressive", JCS_RGB, 3, {75, -1, true, false, false, 1}, true},
        {"colour, progressive, arithmetic", JCS_RGB, 3, {75, -1, true, false, true, 1}, true},
        {"grey, progressive", JCS_GRAYSCALE, 1, {75, -1, true, false, false, 1}, true},
        {"CMYK, progressive", JCS_CMYK, 4, {75, 0, true, false, false, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = EncodeJpegPicture(c.space, 96, 80, c.components, photo, c.settings);
        int markers = 0;
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            if (bytes[i] != 0xFF || bytes[i + 1] < JPEG_RST0 || bytes[i + 1] > JPEG_RST0 + 7) continue;
            bytes[i + 1] = uint8_t(JPEG_RST0 + (bytes[i + 1] - JPEG_RST0 + 4) % 8);
            ++markers;
        }
        ASSERT_GT(markers, 20);
        if (!c.refused) {
            testing::internal::CaptureStderr();  // libjpeg's own line for its first warning
            ExpectLoadsAsLibjpegDecodes(bytes, 96, 80);
            testing::internal::GetCapturedStderr();
            continue;
        }
        testing::internal::CaptureStderr();
        const std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(bytes).ok); });
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Mentions(printed, "the data is corrupt in more places than 96 x 80 pixels have blocks")) << printed;
    }
}

// Scans without data of one component each, CMYK or grey: as many as the reader allows
// (WorkAllowedFor) load as libjpeg decodes them, one more is refused before it is read. Over a small
// picture that is the busiest script's work, and a flat picture written with that script loads;
// over a large one it is libjpeg's own script's, 6 visits of every block, so that a run of scans
// that bring no data costs about what a real picture does: 24 of one CMYK component each, 6 of
// grey (the benchmark times them at 16384 x 16384 against real pictures).
TEST(ImageJpeg, EmptyScansLoadUpToTheirAllowanceAndNoFurther)
{
    struct Case {
        int side, components;
        int most;  // the scans allowed; 0 to leave it to the model
        bool loadTheMost;
    };
    const Case cases[] = {{512, 4, 0, true}, {1024, 4, 0, true}, {4800, 4, 24, true}, {10240, 1, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " pixels square, " + std::to_string(c.components) + " components");
        const uint64_t componentBlocks = uint64_t(c.side / 8) * uint64_t(c.side / 8), blocks = c.components * componentBlocks;
        // Each scan visits a component's blocks for 32 and their DC values for 1.
        const auto fits = [&](int scans) {
            const WorkAllowed allowed = WorkAllowedFor(blocks, componentBlocks, EmptyScansJpeg(c.side, scans, 0, c.components).size());
            return scans * componentBlocks <= allowed.visits && scans * 33 * componentBlocks <= allowed.work;
        };
        int most = 1;
        while (fits(most + 1)) ++most;
        if (c.most != 0) {
            EXPECT_EQ(most, c.most);
        }
        if (c.loadTheMost) ExpectLoadsAsLibjpegDecodes(EmptyScansJpeg(c.side, most, 0, c.components), c.side, c.side);
        const std::vector<uint8_t> over = EmptyScansJpeg(c.side, most + 1, 0, c.components);
        const std::string printed = ErrorsOf([&] { EXPECT_FALSE(DecodeJpeg(over).ok); });
        const std::string expected = "ReadJPEG :: scan " + std::to_string(most + 1) + " asks more decoding than " +
                                     std::to_string(c.side) + " x " + std::to_string(c.side) + " pixels in " +
                                     std::to_string(over.size()) + " bytes allow";
        EXPECT_TRUE(Mentions(printed, expected)) << printed;
        if (c.side > 1024) continue;
        JpegSettings busiest{75, 1, false, false, true, 0, BusiestScript(4)};
        ExpectLoadsAsLibjpegDecodes(EncodeFlatJpeg(JCS_CMYK, c.side, c.side, {10, 80, 160, 240}, busiest), c.side, c.side);
    }
}

// Flat pictures of a few bytes at the largest side a test affords (the benchmark loads them at
// 16384 x 16384): CMYK and YCCK of one scan, arithmetic-coded, with and without Adobe's inversion,
// and CMYK of one scan without data for each component; and CMYK of every pair of a sample and
// K, which the conversion to RGBA turns into every product, against libjpeg's own decoding.
TEST(ImageJpeg, CmykPicturesLoadAsLibjpegDecodesThem)
{
    const auto everyPair = [](int x, int y, int c) { return uint8_t(c == 3 ? y : (x + c * 85) & 0xFF); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int side;
    };
    const Case cases[] = {
        {"flat CMYK, Adobe's marker, arithmetic",
            EncodeFlatJpeg(JCS_CMYK, 4096, 4096, {40, 90, 140, 190}, {75, 1, false, false, true}), 4096},
        {"flat CMYK, no marker, arithmetic",
            EncodeFlatJpeg(JCS_CMYK, 4096, 4096, {200, 10, 128, 64}, {75, 0, false, false, true}), 4096},
        {"flat YCCK, arithmetic, progressive",
            EncodeFlatJpeg(JCS_YCCK, 2048, 2048, {100, 120, 140, 30}, {75, 1, true, false, true}), 2048},
        {"CMYK of empty scans, one a component", EmptyScansJpeg(4096, 4, 0), 4096},
        {"CMYK of every sample and K, Adobe's marker",
            EncodeJpegPicture(JCS_CMYK, 256, 256, 4, everyPair, {100, 1}), 256},
        {"CMYK of every sample and K, no marker", EncodeJpegPicture(JCS_CMYK, 256, 256, 4, everyPair, {100, 0}), 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        ExpectLoadsAsLibjpegDecodes(c.bytes, c.side, c.side);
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
