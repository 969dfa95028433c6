// The JPEG reader: libjpeg decodes from the bytes in memory. libjpeg's fatal errors would end the
// process, so its fatal routine long-jumps back into DecodeJpeg instead; DecodeJpeg's locals are
// trivially destructible and what it allocates lives in the caller's record, and the script error
// is raised only after libjpeg's frames are gone. The progress monitor long-jumps back the same
// way when the scans ask more work than a load may do, when a scan of a file of several scans has
// run out of data, or when libjpeg has warned of corrupt data more often than the picture has
// blocks.
#include "gfx/textures/image_decode.h"
#include "gfx/textures/jpeg_coefficients.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    uint64_t corruptWarnings;  // libjpeg's warnings of corrupt data so far
};

// Why the progress monitor stopped a load.
enum class JpegRefusal { None, Work, ScanCutShort, Corrupt };

// The decoding work a load may do, counted in coefficients as libjpeg's progress monitor reports
// each scan before reading it, and the other limits the monitor keeps.
struct JpegWork {
    jpeg_progress_mgr monitor;  // first: libjpeg hands the monitor back as this record
    uint64_t spent, allowed;
    uint64_t visits, visitsAllowed;  // the scans' visits to blocks
    uint64_t warningsAllowed;  // the picture's blocks
    int lastScan;  // the last scan counted
    bool severalScans;  // the file's scans are all read before the first row
    JpegRefusal refusal;
};

struct JpegDecode {
    jpeg_decompress_struct info;
    JpegErrors errors;
    JpegWork work;
    JpegCoefficients coefficients;  // the large arrays of a file of several scans
    uint8_t* pixels;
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

// A restart marker a scan's data lacks: libjpeg looks for it at the next marker, and one of another
// kind (not a restart, and at least the first frame marker, 0xC0) means the scan's data ended
// there. libjpeg then decodes the rest of the scan without data, warning again at each interval.
bool DataEndsBeforeRestart(const jpeg_error_mgr& err)
{
    const int marker = err.msg_parm.i[0];
    return err.msg_code == JWRN_MUST_RESYNC && marker >= 0xC0 && (marker < JPEG_RST0 || marker > JPEG_RST0 + 7);
}

// The warnings of data libjpeg found damaged and decoded around.
bool WarnsOfCorruptData(int code)
{
    return code == JWRN_ARITH_BAD_CODE || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC ||
           code == JWRN_HIT_MARKER || code == JWRN_BOGUS_PROGRESSION || code == JWRN_NOT_SEQUENTIAL ||
           code == JWRN_EXTRANEOUS_DATA;
}

// libjpeg answers data that ends early (at the end of the file, at a marker, or before a restart
// marker) with a warning and fills the rest of the picture with grey, which for a frame header
// claiming a large picture takes as long as decoding it. Noted here so the decode can stop instead.
void Message(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    const int code = info->err->msg_code;
    if (level < 0) {
        if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || DataEndsBeforeRestart(*info->err))
            errors->dataEnded = true;
        if (code == JWRN_HIT_MARKER || DataEndsBeforeRestart(*info->err)) errors->scanCutShort = true;
        if (WarnsOfCorruptData(code)) ++errors->corruptWarnings;
    }
    errors->standardMessage(info, level);
}

// The rows libjpeg decodes at once: data that ends within the last of them is a file without its
// end marker, not one cut short.
uint32_t RowsPerDecode(const jpeg_decompress_struct& info) { return uint32_t(info.max_v_samp_factor) * DCTSIZE; }

// The picture's blocks of 8 x 8 samples over its components, and those of its largest component.
uint64_t BlockCount(const jpeg_decompress_struct& info)
{
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks;
}

uint64_t LargestComponentBlocks(const jpeg_decompress_struct& info)
{
    uint64_t largest = 0;
    for (int c = 0; c < info.num_components; ++c)
        largest = std::max(largest, uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks);
    return largest;
}

// A scan's visit to a block costs the library about as much as 32 of the band's coefficients
// besides those: a scan of end-of-band runs only or of DC values spends 10 to 30 ns a block, a
// refinement scan of the whole band about 60.
constexpr uint64_t kBlockVisitWork = 32;
// No file may do more work than the busiest scan script of libjpeg's tools asks: they write at
// most 100 scans and send a coefficient in at most 11 (a first scan and one for each of ten further
// bits). Only the DC values' scans may cover several components, so at most 11 scans visit every
// block and the other 89 each visit one component's blocks, at most the largest component's; and
// each coefficient of each block may be carried 11 times.
constexpr uint64_t kScansOfEveryComponent = 11;
constexpr uint64_t kScansOfOneComponent = 89;
constexpr uint64_t kCoefficientSends = 11;
// But a busy script over a large picture costs several times what a real picture does (the
// busiest, 5.5 times a flat one of one scan), and scans need not bring data to be read: a few
// bytes of headers declare a scan of every block. So a file's scans, whatever they hold, may do
// only the work of libjpeg's own progressive script over the picture, which visits each block 6
// times (the DC values' first bits and last, two bands of the AC coefficients' high bits, their
// next bit and their last) and sends each coefficient at most 3 times: 64 for each visit, a visit's
// 32 and half the block's coefficients. Past that the file's bytes pay for the work, up to the
// busiest script's: a scan that brings no data spends the picture's allowance, and a run of empty
// scans is refused once it has cost about what a real picture of that size does. Any file may do
// the work of 2^23 visits (a fifth of a second), so the busiest script still loads over a small
// picture.
constexpr uint64_t kVisitsOfLibjpegScript = 6;
constexpr uint64_t kWorkPerScriptVisit = 64;
constexpr uint64_t kVisitsOfAnyFile = uint64_t(1) << 23;
// Each byte of the file pays for 128 coefficients, as many as its data can name (eight codes of at
// least a bit, each for at most 16 coefficients), and for 8 visits, as many as its bits can carry
// DC values of a Huffman-coded scan: not for more, since a code of a few bits passes over 32,767
// empty blocks.
constexpr uint64_t kWorkPerByte = 128;
constexpr uint64_t kVisitsPerByte = 8;
// A restart interval costs the library as much as four block visits: it reads the marker (or,
// when the marker is missing, warns and looks for it) and resets the entropy decoder, whose
// arithmetic statistics are a few hundred bytes. Each interval but a scan's last ends in a marker
// of two bytes, which pay for it twice over, so restarts a file really holds never count against
// its picture's allowance.
constexpr uint64_t kRestartWork = 4 * kBlockVisitWork;

// The work and the visits to blocks a file's scans may do: libjpeg's own script over the picture
// (or the least any file may do), no more than the busiest script, and what the bytes pay for.
void SetWorkAllowed(const jpeg_decompress_struct& info, uint64_t blocks, uint32_t size, JpegWork* work)
{
    const uint64_t busiestVisits = kScansOfEveryComponent * blocks + kScansOfOneComponent * LargestComponentBlocks(info);
    const uint64_t busiestWork = busiestVisits * kBlockVisitWork + blocks * kCoefficientSends * DCTSIZE2;
    const uint64_t scriptVisits = std::max(kVisitsOfLibjpegScript * blocks, kVisitsOfAnyFile);
    work->allowed = std::min(busiestWork, scriptVisits * kWorkPerScriptVisit) + uint64_t(size) * kWorkPerByte;
    work->visitsAllowed = std::min(busiestVisits, scriptVisits) + uint64_t(size) * kVisitsPerByte;
}

// The work of the scan libjpeg is about to read: each block of its components visited for the
// coefficients of its band (a sequential scan carries all 64), and each of its restart intervals.
uint64_t ScanWork(const jpeg_decompress_struct& info)
{
    const uint64_t mcus = uint64_t(info.MCUs_per_row) * info.MCU_rows_in_scan;
    const int band = !info.progressive_mode ? DCTSIZE2 : info.Se >= info.Ss ? info.Se - info.Ss + 1 : 0;
    const uint64_t intervals = info.restart_interval == 0 ? 0 : (mcus + info.restart_interval - 1) / info.restart_interval;
    return mcus * uint64_t(info.blocks_in_MCU) * (kBlockVisitWork + uint64_t(band)) + intervals * kRestartWork;
}

// Why the load must stop now, if it must: the scan about to be read (counted once, before its first
// row) goes past the allowance; a scan of a file whose scans are read whole before the picture ran
// out of data (the rest of its scans would only fill the picture with grey); or libjpeg has warned
// of corrupt data more often than the picture has blocks, so that most of what it would show is
// made up.
JpegRefusal RefusalNow(const jpeg_decompress_struct& info, JpegWork* work)
{
    const auto* errors = reinterpret_cast<const JpegErrors*>(info.err);
    if (work->severalScans && errors->scanCutShort) return JpegRefusal::ScanCutShort;
    if (errors->corruptWarnings > work->warningsAllowed) return JpegRefusal::Corrupt;
    if (info.input_scan_number == work->lastScan) return JpegRefusal::None;
    work->lastScan = info.input_scan_number;
    work->spent += ScanWork(info);
    work->visits += uint64_t(info.MCUs_per_row) * info.MCU_rows_in_scan * uint64_t(info.blocks_in_MCU);
    return work->spent > work->allowed || work->visits > work->visitsAllowed ? JpegRefusal::Work : JpegRefusal::None;
}

// The progress monitor, called before each row of blocks libjpeg reads or writes.
void WatchDecode(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* work = reinterpret_cast<JpegWork*>(info->progress);
    work->refusal = RefusalNow(*info, work);
    if (work->refusal != JpegRefusal::None) std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void PrintRefusal(const JpegDecode& d, uint32_t size)
{
    const jpeg_decompress_struct& info = d.info;
    switch (d.work.refusal) {
    case JpegRefusal::Work:
        ErrorConsolePrintf("ReadJPEG :: scan %d asks more decoding than %u x %u pixels in %u bytes allow\n",
            info.input_scan_number, info.image_width, info.image_height, size);
        break;
    case JpegRefusal::ScanCutShort:
        ErrorConsolePrintf("ReadJPEG :: the data of a scan ends before its last block\n");
        break;
    case JpegRefusal::Corrupt:
        ErrorConsolePrintf("ReadJPEG :: by scan %d the data is corrupt in more places than %u x %u pixels have blocks\n",
            info.input_scan_number, info.image_width, info.image_height);
        break;
    case JpegRefusal::None: break;
    }
}

// a x b / 255 for every two samples a and b, the table row b.
struct SampleProducts {
    uint8_t of[256][256];
};

constexpr SampleProducts MakeSampleProducts()
{
    SampleProducts products{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t a = 0; a < 256; ++a) products.of[b][a] = uint8_t(a * b / 255);
    return products;
}

constexpr SampleProducts kSampleProducts = MakeSampleProducts();

// The rows of CMYK samples libjpeg wrote into the picture (it hands YCCK over as CMYK too), made
// RGBA with full alpha in place: a pixel's four samples become its four bytes. Adobe's files store
// the samples inverted; red is C x K / 255 of the inverted samples. libjpeg itself writes the RGBA
// of the other files.
void ConvertCmykInPlace(uint8_t* pixels, uint64_t count, bool inverted)
{
    const uint8_t flip = inverted ? 0 : 255;
    for (uint64_t i = 0; i < count; ++i, pixels += 4) {
        const uint8_t* byK = kSampleProducts.of[pixels[3] ^ flip];
        pixels[0] = byK[pixels[0] ^ flip];
        pixels[1] = byK[pixels[1] ^ flip];
        pixels[2] = byK[pixels[2] ^ flip];
        pixels[3] = 255;
    }
}

// The coefficient arrays of a file of several scans stay libjpeg's own up to this size, small beside
// what decoding them takes; larger ones go to the compact store, which costs each row a scan visits
// a pack and an unpack, about two-thirds of the visit again, but keeps a huge picture of few bytes
// from holding twice its RGBA in coefficients.
constexpr uint64_t kLibjpegArraysMost = uint64_t(64) << 20;

// Rows libjpeg writes in a call: as many as it decodes at once, so that it copies none through a
// buffer of its own.
constexpr JDIMENSION kRowsPerRead = 16;

// Everything libjpeg may leave by long-jumping; false on any failure, the decompressor destroyed.
bool DecodeJpeg(JpegDecode* d, const uint8_t* data, uint32_t size)
{
    d->info.err = jpeg_std_error(&d->errors.standard);
    d->errors.standard.error_exit = FatalError;
    d->errors.standardMessage = d->errors.standard.emit_message;
    d->errors.standard.emit_message = Message;
    if (setjmp(d->errors.jump) != 0) {
        PrintRefusal(*d, size);
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, data, size);
    d->work.monitor.progress_monitor = WatchDecode;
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
    const uint64_t blocks = BlockCount(d->info);
    if (!d->info.arith_code && blocks > uint64_t(size) * 8) {
        ErrorConsolePrintf("ReadJPEG :: %u bytes are too few for the %u x %u pixels of a Huffman-coded file\n", size,
            width, height);
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    SetWorkAllowed(d->info, blocks, size, &d->work);
    d->work.warningsAllowed = blocks;
    d->work.severalScans = jpeg_has_multiple_scans(&d->info);
    if (d->work.severalScans && blocks * sizeof(JBLOCK) > kLibjpegArraysMost)
        JpegCoefficients_Attach(&d->info, &d->coefficients);
    const bool cmyk = components == 4;
    // CMYK takes four bytes a pixel as RGBA does: libjpeg writes it into the picture's rows, and
    // each band of rows becomes RGBA where it lies.
    d->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d->info);
    d->errors.dataEnded = false;
    d->width = int32_t(d->info.output_width), d->height = int32_t(d->info.output_height);
    // libjpeg writes every byte of every row, grey where the data ends, so the picture starts
    // uncleared.
    const uint64_t rowBytes = uint64_t(d->width) * 4;
    d->pixels = static_cast<uint8_t*>(MM_Alloc(rowBytes * uint64_t(d->height), false));
    if (d->pixels == nullptr) {
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    while (d->info.output_scanline < d->info.output_height) {
        const JDIMENSION y = d->info.output_scanline;
        JSAMPROW rows[kRowsPerRead];
        for (JDIMENSION i = 0; i < kRowsPerRead; ++i)
            rows[i] = d->pixels + std::min<uint64_t>(y + i, uint64_t(d->height) - 1) * rowBytes;
        const JDIMENSION read = jpeg_read_scanlines(&d->info, rows, kRowsPerRead);
        if (d->errors.dataEnded && d->info.output_scanline + RowsPerDecode(d->info) < d->info.output_height) {
            ErrorConsolePrintf("ReadJPEG :: the image data ends at row %d of %d\n", int32_t(y), d->height);
            jpeg_destroy_decompress(&d->info);
            return false;
        }
        if (cmyk) ConvertCmykInPlace(rows[0], uint64_t(read) * uint64_t(d->width), d->info.saw_Adobe_marker);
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
    JpegCoefficients_Free(&d->coefficients);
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
