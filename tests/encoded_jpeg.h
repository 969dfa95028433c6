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

// A width x height JPEG whose every sample of component c is samples[c], written from raw samples
// (no colour conversion or downsampling on the way in), so that pictures of any size are quick to
// write: libjpeg's arithmetic coder makes a 16384 x 16384 CMYK picture of about 150 bytes.
inline std::vector<uint8_t> EncodeFlatJpeg(J_COLOR_SPACE space, int width, int height,
    const std::vector<uint8_t>& samples, const JpegSettings& settings = {})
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
    info.input_components = int(samples.size());
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    if (settings.adobeMarker >= 0) info.write_Adobe_marker = settings.adobeMarker != 0;
    if (settings.progressive) jpeg_simple_progression(&info);
    info.arith_code = settings.arithmetic;
    info.restart_interval = unsigned(settings.restartInterval);
    if (!settings.scans.empty()) {
        info.scan_info = settings.scans.data();
        info.num_scans = int(settings.scans.size());
    }
    info.raw_data_in = TRUE;
    jpeg_start_compress(&info, TRUE);
    // Each call takes a row of blocks of every component: its rows of samples, all alike.
    std::vector<std::vector<uint8_t>> rows(samples.size());
    std::vector<std::vector<JSAMPROW>> rowPointers(samples.size());
    std::vector<JSAMPARRAY> planes(samples.size());
    for (size_t c = 0; c < samples.size(); ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        rows[c].assign(size_t(component.width_in_blocks) * DCTSIZE, samples[c]);
        rowPointers[c].assign(size_t(component.v_samp_factor) * DCTSIZE, rows[c].data());
        planes[c] = rowPointers[c].data();
    }
    const JDIMENSION rowsPerCall = JDIMENSION(info.max_v_samp_factor) * DCTSIZE;
    while (info.next_scanline < info.image_height) jpeg_write_raw_data(&info, planes.data(), rowsPerCall);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// A side x side CMYK picture (grey with `components` 1), progressive and arithmetic-coded, whose
// `scans` scans are headers without data, each of the DC values of one component in turn, and whose
// restart interval is `restartInterval` MCUs (0 for none). Arithmetic coding needs no bytes for a
// flat scan, so the file is a valid flat picture without restarts (151 bytes for four CMYK scans);
// with them, every interval's marker is missing.
inline std::vector<uint8_t> EmptyScansJpeg(int side, int scans, int restartInterval, int components = 4)
{
    std::vector<uint8_t> bytes = {0xFF, 0xD8};
    // Adobe's marker, samples stored as they are
    if (components == 4)
        bytes.insert(bytes.end(), {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00});
    bytes.insert(bytes.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    bytes.insert(bytes.end(), DCTSIZE2, 1);  // a quantisation table of ones
    const uint8_t high = uint8_t(side >> 8), low = uint8_t(side);
    // A progressive arithmetic-coded frame of its components, each of one sample a pixel.
    const uint8_t length = uint8_t(8 + 3 * components);
    bytes.insert(bytes.end(), {0xFF, 0xCA, 0x00, length, 0x08, high, low, high, low, uint8_t(components)});
    for (int c = 1; c <= components; ++c) bytes.insert(bytes.end(), {uint8_t(c), 0x11, 0x00});
    if (restartInterval > 0)
        bytes.insert(bytes.end(), {0xFF, 0xDD, 0x00, 0x04, uint8_t(restartInterval >> 8), uint8_t(restartInterval)});
    for (int scan = 0; scan < scans; ++scan)
        bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, uint8_t(1 + scan % components), 0x00, 0x00, 0x00, 0x00});
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

// The scan script of libjpeg's tools that visits the most blocks: 100 scans, the most they write, of
// which the 11 that may cover every component (the DC values' first bits and each further bit)
// do, and the other 89 carry the first component's AC coefficients one at a time, first their
// high bits and then, for as many as are left, their last.
inline std::vector<jpeg_scan_info> BusiestScript(int components)
{
    std::vector<jpeg_scan_info> scans;
    for (int al = 10; al >= 0; --al) scans.push_back({components, {0, 1, 2, 3}, 0, 0, al == 10 ? 0 : al + 1, al});
    for (int k = 1; k < DCTSIZE2; ++k) scans.push_back({1, {0}, k, k, 0, 1});
    for (int k = 1; scans.size() < 100; ++k) scans.push_back({1, {0}, k, k, 1, 0});
    return scans;
}
