// JPEG files made by libjpeg's own encoder, for the reader's tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

struct JpegSettings {
    int quality = 75;                // libjpeg's default
    int adobeMarker = -1;            // 0 or 1 to choose; -1 keeps libjpeg's choice for the colour space
    bool progressive = false;        // several scans instead of one
    bool optimizeCoding = false;     // Huffman tables made for the picture: its smallest file
    bool arithmetic = false;         // arithmetic coding instead of Huffman's
    int restartInterval = 0;         // MCUs between restart markers; 0 for none
    std::vector<jpeg_scan_info> scans = {};  // a scan script of one's own in place of the defaults
    J_COLOR_SPACE stored = JCS_UNKNOWN;      // the colour space written, when not libjpeg's choice
    bool fullChroma = false;                 // chroma samples for every pixel, not every 2 x 2
};

// A width x height JPEG of the colour space; `sample(x, y, c)` gives component c of pixel (x, y).
template <class Sample>
std::vector<uint8_t> EncodeJpegPicture(J_COLOR_SPACE space, int width, int height, int components, Sample sample,
    const JpegSettings& settings = {})
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    if (settings.stored != JCS_UNKNOWN) jpeg_set_colorspace(&info, settings.stored);
    if (settings.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (settings.adobeMarker >= 0) info.write_Adobe_marker = settings.adobeMarker != 0;
    if (settings.progressive) jpeg_simple_progression(&info);
    info.optimize_coding = settings.optimizeCoding;
    info.arith_code = settings.arithmetic;
    info.restart_interval = unsigned(settings.restartInterval);
    if (!settings.scans.empty()) {
        info.scan_info = settings.scans.data();
        info.num_scans = int(settings.scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) row[size_t(x) * size_t(components) + size_t(c)] = sample(x, y, c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// A width x 2 JPEG of the colour space with every pixel the same sample (one byte per component).
inline std::vector<uint8_t> EncodeJpeg(J_COLOR_SPACE space, int width, const std::vector<uint8_t>& sample,
    const JpegSettings& settings = {})
{
    return EncodeJpegPicture(
        space, width, 2, int(sample.size()), [&](int, int, int c) { return sample[size_t(c)]; }, settings);
}
