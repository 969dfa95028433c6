// The JPEG reader: libjpeg decodes from the bytes in memory. libjpeg's fatal errors would end the
// process, so its fatal routine long-jumps back into DecodeJpeg instead; DecodeJpeg's locals are
// trivially destructible and what it allocates lives in the caller's record, and the script error
// is raised only after libjpeg's frames are gone. The progress monitor long-jumps back the same
// way when the scans ask more work than a load may do.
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

// The decoding work a load may do, counted in coefficients as libjpeg's progress monitor reports
// each scan before reading it.
struct JpegWork {
    jpeg_progress_mgr monitor;  // first: libjpeg hands the monitor back as this record
    uint64_t spent, allowed;
    int lastScan;  // the last scan counted
    bool exceeded;
};

struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrors errors;
    JpegWork work;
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

// The picture's blocks of 8 x 8 samples over its components.
uint64_t BlockCount(const jpeg_decompress_struct& info)
{
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks;
}

// A scan's visit to a block costs the library about as much as 32 of the band's coefficients
// besides those: a scan of end-of-band runs only or of DC values spends 10 to 30 ns a block, a
// refinement scan of the whole band about 60.
constexpr uint64_t kBlockVisitWork = 32;
// Whatever the file's data, each block may be visited by 100 scans, the most libjpeg's tools write
// a file with, and each of its coefficients carried by 11, the most libjpeg's encoder sends one in
// (a first scan and one for each of ten further bits): so every scan script those tools write
// loads. Such a script over a flat picture costs two or three times the decoding of a photograph
// of the picture's size; a file that goes past the allowance is refused within that.
constexpr uint64_t kWorkPerBlock = 100 * kBlockVisitWork + 11 * DCTSIZE2;
// Each byte of the file pays for 128 coefficients more, as many as its data can name: eight codes
// of at least a bit, each for at most 16 coefficients.
constexpr uint64_t kWorkPerByte = 128;

// The work of the scan libjpeg is about to read: each block of its components visited for the
// coefficients of its band (a sequential scan carries all 64).
uint64_t ScanWork(const jpeg_decompress_struct& info)
{
    const uint64_t blocks = uint64_t(info.MCUs_per_row) * info.MCU_rows_in_scan * uint64_t(info.blocks_in_MCU);
    const int band = !info.progressive_mode ? DCTSIZE2 : info.Se >= info.Ss ? info.Se - info.Ss + 1 : 0;
    return blocks * (kBlockVisitWork + uint64_t(band));
}

// The progress monitor, called before each row of blocks libjpeg reads or writes: each scan is
// counted once, before its first row, and a scan past the allowance is not read.
void CountScanWork(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* work = reinterpret_cast<JpegWork*>(info->progress);
    if (info->input_scan_number == work->lastScan) return;
    work->lastScan = info->input_scan_number;
    work->spent += ScanWork(*info);
    if (work->spent <= work->allowed) return;
    work->exceeded = true;
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// One row of CMYK samples (libjpeg hands YCCK over as CMYK too) into RGBA with full alpha;
// Adobe's files store the samples inverted. libjpeg itself writes the RGBA of the other files.
void ConvertCmykRow(const JpegDecode& d, const uint8_t* samples, uint8_t* out)
{
    const bool inverted = d.info.saw_Adobe_marker;
    for (int32_t x = 0; x < d.width; ++x, samples += 4, out += 4) {
        const uint32_t k = inverted ? samples[3] : 255u - samples[3];
        for (int c = 0; c < 3; ++c) out[c] = uint8_t((inverted ? samples[c] : 255u - samples[c]) * k / 255u);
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
        if (d->work.exceeded)
            ErrorConsolePrintf("ReadJPEG :: scan %d asks more decoding than %u x %u pixels in %u bytes allow\n",
                d->info.input_scan_number, d->info.image_width, d->info.image_height, size);
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, data, size);
    d->work.monitor.progress_monitor = CountScanWork;
    d->info.progress = &d->work.monitor;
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
    // A file of several scans is read whole into the coefficient arrays by the start, and the
    // picture is allocated before its first row, however little data the file holds. Every block
    // of a complete Huffman-coded file costs at least one bit (the shortest code of the scan that
    // carries its DC value), so such a file with more blocks than bits is refused before either.
    // Arithmetic coding spends far less than a bit on a block of a flat picture: those files are
    // bounded by the work allowance alone.
    if (!d->info.arith_code && BlockCount(d->info) > uint64_t(size) * 8) {
        ErrorConsolePrintf("ReadJPEG :: %u bytes are too few for the %u x %u pixels of a Huffman-coded file\n", size,
            width, height);
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    d->work.allowed = BlockCount(d->info) * kWorkPerBlock + uint64_t(size) * kWorkPerByte;
    const bool cmyk = components == 4;
    if (!cmyk) d->info.out_color_space = JCS_EXT_RGBA;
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
    if (cmyk) d->row = static_cast<uint8_t*>(MM_Alloc(uint64_t(d->width) * 4, false));
    while (d->info.output_scanline < d->info.output_height) {
        const uint64_t y = d->info.output_scanline;
        uint8_t* out = d->pixels + y * uint64_t(d->width) * 4;
        JSAMPROW rows[1] = {cmyk ? d->row : out};
        jpeg_read_scanlines(&d->info, rows, 1);
        if (d->errors.dataEnded && d->info.output_scanline + RowsPerDecode(d->info) < d->info.output_height) {
            ErrorConsolePrintf("ReadJPEG :: the image data ends at row %d of %d\n", int32_t(y), d->height);
            jpeg_destroy_decompress(&d->info);
            return false;
        }
        if (cmyk) ConvertCmykRow(*d, d->row, out);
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
