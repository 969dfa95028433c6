// The JPEG reader: libjpeg decodes from the bytes in memory. libjpeg's fatal errors would end the
// process, so its fatal routine long-jumps back into DecodeJpeg instead; DecodeJpeg's locals are
// trivially destructible and what it allocates lives in the caller's record, and the script error
// is raised only after libjpeg's frames are gone.
#include "gfx/textures/image_decode.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

namespace {

struct JpegErrors {
    jpeg_error_mgr standard;
    void (*standardMessage)(j_common_ptr, int);
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool fatal;
    bool dataEnded;  // the file or a scan's data ended early
    bool scanCutShort;  // a scan's data ended before its last block
};

struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrors errors;
    uint8_t* pixels;
    uint8_t* row;
    int32_t width, height;
};

[[noreturn]] void FatalError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->output_message)(info);
    (*info->err->format_message)(info, errors->message);
    errors->fatal = true;
    std::longjmp(errors->jump, 1);
}

// libjpeg answers data that ends early (at the end of the file or at a marker) with a warning and
// fills the rest of the picture with grey, which for a frame header claiming a large picture takes
// as long as decoding it. Noted here so the decode can stop instead.
void Message(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) errors->dataEnded = true;
    if (level < 0 && code == JWRN_HIT_MARKER) errors->scanCutShort = true;
    errors->standardMessage(info, level);
}

// The rows libjpeg decodes at once: data that ends within the last of them is a file without its
// end marker, not one cut short.
uint32_t RowsPerDecode(const jpeg_decompress_struct& info) { return uint32_t(info.max_v_samp_factor) * DCTSIZE; }

// The blocks of the library's coefficient arrays, 128 bytes each.
uint64_t BlockCount(const jpeg_decompress_struct& info)
{
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks;
}

// One sample row of `components` samples a pixel into RGBA. CMYK (and YCCK, which libjpeg hands
// over as CMYK) becomes RGB with full alpha; Adobe's files store the samples inverted.
void ConvertRow(const JpegDecode& d, const uint8_t* samples, uint8_t* out)
{
    const int components = d.info.output_components;
    const bool inverted = d.info.saw_Adobe_marker;
    for (int32_t x = 0; x < d.width; ++x, samples += components, out += 4) {
        if (components == 1) {
            out[0] = out[1] = out[2] = samples[0];
        } else if (components == 3) {
            out[0] = samples[0], out[1] = samples[1], out[2] = samples[2];
        } else {
            const uint32_t k = inverted ? samples[3] : 255u - samples[3];
            for (int c = 0; c < 3; ++c) out[c] = uint8_t((inverted ? samples[c] : 255u - samples[c]) * k / 255u);
        }
        out[3] = 255;
    }
}

// Everything libjpeg may leave by long-jumping; false on any failure, the decompressor destroyed.
bool DecodeJpeg(JpegDecode* d, const uint8_t* data, uint32_t size)
{
    d->info.err = jpeg_std_error(&d->errors.standard);
    d->errors.standard.error_exit = FatalError;
    d->errors.standardMessage = d->errors.standard.emit_message;
    d->errors.standard.emit_message = Message;
    if (setjmp(d->errors.jump) != 0) {
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, data, size);
    // A datastream of tables only is read past, as long as real bytes follow it.
    int header = jpeg_read_header(&d->info, FALSE);
    while (header == JPEG_HEADER_TABLES_ONLY && d->info.src->bytes_in_buffer > 0)
        header = jpeg_read_header(&d->info, FALSE);
    const uint32_t width = d->info.image_width, height = d->info.image_height;
    const int components = d->info.num_components;
    if (header != JPEG_HEADER_OK || width == 0 || height == 0 || width > uint32_t(kImageMaxSide) ||
        height > uint32_t(kImageMaxSide) || (components != 1 && components != 3 && components != 4)) {
        ErrorConsolePrintf("ReadJPEG :: no image of at most %d x %d pixels with 1, 3 or 4 components\n", kImageMaxSide,
            kImageMaxSide);
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    // A file of several scans is read whole into the coefficient arrays by the start, however
    // little data it holds. Every block of a complete file costs at least one bit (the shortest
    // code of the scan that carries its DC value), so a file with more blocks than bits is refused
    // before that read.
    if (jpeg_has_multiple_scans(&d->info) && BlockCount(d->info) > uint64_t(size) * 8) {
        ErrorConsolePrintf("ReadJPEG :: %u bytes are too few for the %u x %u pixels of a file of several scans\n", size,
            width, height);
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    jpeg_start_decompress(&d->info);
    // Of the data ending in the read of several scans, only a scan cut short counts: the search for
    // the marker after the last scan of a file without its end marker also meets the end of the
    // data.
    if (jpeg_has_multiple_scans(&d->info) && d->errors.scanCutShort) {
        ErrorConsolePrintf("ReadJPEG :: the data of a scan ends before its last block\n");
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    d->errors.dataEnded = false;
    d->width = int32_t(d->info.output_width), d->height = int32_t(d->info.output_height);
    d->pixels = static_cast<uint8_t*>(MM_Alloc(uint64_t(d->width) * uint64_t(d->height) * 4, true));
    d->row = static_cast<uint8_t*>(MM_Alloc(uint64_t(d->width) * uint64_t(d->info.output_components), false));
    while (d->info.output_scanline < d->info.output_height) {
        const uint64_t y = d->info.output_scanline;
        JSAMPROW rows[1] = {d->row};
        jpeg_read_scanlines(&d->info, rows, 1);
        if (d->errors.dataEnded && d->info.output_scanline + RowsPerDecode(d->info) < d->info.output_height) {
            ErrorConsolePrintf("ReadJPEG :: the image data ends at row %d of %d\n", int32_t(y), d->height);
            jpeg_destroy_decompress(&d->info);
            return false;
        }
        ConvertRow(*d, d->row, d->pixels + y * uint64_t(d->width) * 4);
    }
    jpeg_finish_decompress(&d->info);
    jpeg_destroy_decompress(&d->info);
    return true;
}

}  // namespace

namespace {

uint8_t* DecodeJPEG(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool quiet)
{
    auto* d = static_cast<JpegDecode*>(MM_Alloc(sizeof(JpegDecode), true));
    const bool decoded = data != nullptr && DecodeJpeg(d, data, size);
    MemoryManager_Free(d->row);
    uint8_t* pixels = d->pixels;
    const bool fatal = d->errors.fatal;
    char message[JMSG_LENGTH_MAX];
    std::snprintf(message, sizeof message, "%s", d->errors.message);
    if (decoded) *width = d->width, *height = d->height;
    MemoryManager_Free(d);
    if (decoded) return pixels;
    MemoryManager_Free(pixels);
    if (fatal && quiet) DebugConsolePrintf("%s\n", message);
    if (fatal && !quiet) ScriptError("%s", message);
    return nullptr;
}

}  // namespace

uint8_t* ReadJPEG(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    return DecodeJPEG(data, size, width, height, false);
}

uint8_t* ReadJPEGQuietly(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    return DecodeJPEG(data, size, width, height, true);
}
