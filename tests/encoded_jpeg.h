// Small JPEG files made by libjpeg's own encoder, for the reader's tests and the fuzz seeds.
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
};

// A width x 2 JPEG of the colour space with every pixel the same sample (one byte per component).
inline std::vector<uint8_t> EncodeJpeg(J_COLOR_SPACE space, int width, const std::vector<uint8_t>& sample,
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
    info.image_height = 2;
    info.input_components = int(sample.size());
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    if (settings.adobeMarker >= 0) info.write_Adobe_marker = settings.adobeMarker != 0;
    if (settings.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), sample.begin(), sample.end());
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}
