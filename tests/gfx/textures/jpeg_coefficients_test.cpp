// The compact coefficient store against libjpeg's own arrays: files of several scans of every kind
// libjpeg's encoder writes (progressive and not, Huffman and arithmetic, grey, colour subsampled or
// not, CMYK, blocks of few and of many coefficients, odd sides), whole and cut after their first
// scans so that libjpeg smooths the blocks across rows, decode to the very same samples with the
// store attached.
#include "gfx/textures/jpeg_coefficients.h"

#include "encoded_jpeg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// libjpeg's samples of the whole picture, its coefficients kept in the store when `compact`.
std::vector<uint8_t> SamplesOf(const std::vector<uint8_t>& bytes, bool compact)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    JpegCoefficients store{};
    if (compact) JpegCoefficients_Attach(&info, &store);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    EXPECT_TRUE(jpeg_has_multiple_scans(&info));
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(info.output_width) * size_t(info.output_components);
    std::vector<uint8_t> samples(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {samples.data() + size_t(info.output_scanline) * rowBytes};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    EXPECT_EQ(store.arrays != nullptr, compact);  // libjpeg took its arrays from the store
    JpegCoefficients_Free(&store);
    return samples;
}

// The file up to the start of its scan `kept` (counted from 0), then its end marker.
std::vector<uint8_t> FirstScansOf(const std::vector<uint8_t>& bytes, int kept)
{
    int scans = 0;
    for (size_t at = 2; at + 1 < bytes.size(); ++at) {
        if (bytes[at] != 0xFF || bytes[at + 1] != 0xDA || scans++ < kept) continue;
        // Tables written just before the scan stay: libjpeg reads them as it meets them.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(at));
        cut.insert(cut.end(), {0xFF, 0xD9});
        return cut;
    }
    return bytes;
}

TEST(JpegCoefficients, FilesOfSeveralScansDecodeAsWithLibjpegsOwnArrays)
{
    const auto photo = [](int x, int y, int c) { return uint8_t((x * 3 + y * 5 + c * 70 + (x * 7919 ^ y * 104729) % 37) & 0xFF); };
    const auto noise = [](int x, int y, int c) { return uint8_t((x * 7919 ^ y * 104729 ^ c * 31337) * 2654435761u >> 24); };
    JpegSettings progressive{85, -1, true};
    JpegSettings arithmetic{75, -1, true, false, true};
    JpegSettings restarts{80, -1, true, true, false, 3};
    JpegSettings oneComponentScans{90, -1, false, false, false};
    oneComponentScans.scans = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    JpegSettings fullChroma{100, -1, true};
    fullChroma.fullChroma = true;
    JpegSettings busiest{75, 1, false, false, true, 0, BusiestScript(4)};
    JpegSettings busiestGrey{75, -1, false, false, false, 0, BusiestScript(1)};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"colour photo, progressive", EncodeJpegPicture(JCS_RGB, 203, 157, 3, photo, progressive)},
        {"colour photo, arithmetic, progressive", EncodeJpegPicture(JCS_RGB, 160, 96, 3, photo, arithmetic)},
        {"colour photo, progressive, restarts", EncodeJpegPicture(JCS_RGB, 99, 77, 3, photo, restarts)},
        {"colour photo, a sequential scan for each component",
            EncodeJpegPicture(JCS_RGB, 130, 70, 3, photo, oneComponentScans)},
        {"noise at quality 100, chroma for every pixel, progressive",
            EncodeJpegPicture(JCS_RGB, 120, 88, 3, noise, fullChroma)},
        {"grey noise, progressive", EncodeJpegPicture(JCS_GRAYSCALE, 75, 201, 1, noise, progressive)},
        {"grey photo, the busiest script", EncodeJpegPicture(JCS_GRAYSCALE, 64, 72, 1, photo, busiestGrey)},
        {"CMYK photo, arithmetic, progressive", EncodeJpegPicture(JCS_CMYK, 90, 66, 4, photo, {75, 0, true, false, true})},
        {"flat CMYK, the busiest script", EncodeFlatJpeg(JCS_CMYK, 256, 136, {10, 80, 160, 240}, busiest)},
        {"CMYK of empty scans, one a component", EmptyScansJpeg(200, 4, 0)},
    };
    for (const Case& c : cases) {
        const int scans = [&] {
            int count = 0;
            for (size_t i = 0; i + 1 < c.bytes.size(); ++i) count += c.bytes[i] == 0xFF && c.bytes[i + 1] == 0xDA;
            return count;
        }();
        for (int kept = 1; kept <= scans; kept += kept < 3 ? 1 : 4) {
            SCOPED_TRACE(std::string(c.what) + ", the first " + std::to_string(kept) + " of " + std::to_string(scans) +
                         " scans");
            const std::vector<uint8_t> bytes = kept == scans ? c.bytes : FirstScansOf(c.bytes, kept);
            testing::internal::CaptureStderr();  // libjpeg's line for the scans a cut file lacks
            const std::vector<uint8_t> expected = SamplesOf(bytes, false), compact = SamplesOf(bytes, true);
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(compact.size(), expected.size());
            size_t differing = 0;
            for (size_t i = 0; i < expected.size(); ++i) differing += compact[i] != expected[i];
            EXPECT_EQ(differing, 0u);
        }
    }
}

}  // namespace
