// The PNG reader: libpng reads from memory through a bounds-checked callback, and every image is
// normalised to 8-bit RGBA before its rows are read. libpng reports errors by long-jumping back
// into ReadPNG, so ReadPNG's locals are trivially destructible and what it owns lives in the reader.
// The main thread shares one reader; decode jobs on the workers use private ones.
#include "gfx/textures/image_decode.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/job_worker.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

// Decodes PNG data held in memory into RGBA pixels, either on the calling thread or as a job on
// the asset pool. Both routes fill a PngReader through ReadPNG and then shrink the result in place
// by the global texture scale. The direct route keeps its last reader as a cache, keyed by data
// address and size, until other data is asked for or GR_Image_FreeReader runs. The job route reads
// the header first, decodes into a buffer of that size and passes the buffer to a callback. Fioq
// jobs share the same job record and start path.
std::atomic<int> GR_Image_TextureScale{1};

namespace {

constexpr uint32_t kSignatureSize = 8;
// Ancillary chunks the runner never reads. libpng would allocate each whole at the length its
// header claims, before reading it, so a damaged length cost gigabytes; skipped, they are read past
// in small pieces.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
// Must match the list above: libpng takes five bytes a name, four letters and a zero, so eight
// names span 40 bytes, the last zero being the literal's own terminator.
constexpr int kSkippedChunkCount = 8;

// CreateReader zero-fills this record, so a null pointer means not made yet, and cleanup can run
// after a failure at any step.
struct PngReader {
    bool error;
    // Borrowed, so FreeReader leaves it alone; the bytes must stay valid while ReadPNG runs.
    const uint8_t* data;
    uint32_t size;
    uint32_t position;  // the next byte the read callback serves
    uint32_t width, height;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    // May be set before ReadPNG, which then fills that buffer instead of allocating one. After
    // halving, the block keeps its full-size allocation.
    uint8_t* pixels;  // width x height x 4
    png_bytep* rows;
};

PngReader* sharedReader = nullptr;

void ReadPNG_ReadCallback(png_structp png, png_bytep destination, png_size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // Position never passes size, so the subtraction cannot wrap. With size 100 and position 90, a
    // request for 20 exceeds the 10 left and png_error jumps away before the copy.
    if (count > reader->size - reader->position) {
        png_error(png, "read past the end of the image data");
    }
    std::memcpy(destination, reader->data + reader->position, count);
    reader->position += static_cast<uint32_t>(count);
}

// Clearing the pointers makes a second call harmless: a failed ReadPNG calls this, and FreeReader
// calls it again.
void DestroyPngStructs(PngReader* reader)
{
    if (reader->png != nullptr) {
        png_destroy_read_struct(&reader->png, &reader->info, &reader->endInfo);
    }
    reader->png = nullptr;
    reader->info = nullptr;
    reader->endInfo = nullptr;
}

PngReader* CreateReader(const void* data, uint32_t size)
{
    auto* reader = static_cast<PngReader*>(MM_Alloc(sizeof(PngReader), true));
    reader->data = static_cast<const uint8_t*>(data);
    reader->size = size;
    return reader;
}

void FreeReader(PngReader* reader)
{
    DestroyPngStructs(reader);
    MemoryManager_Free(reader->pixels);
    MemoryManager_Free(reader->rows);
    MemoryManager_Free(reader);
}

// Asks libpng for 8 bits per channel, RGB(A) order, alpha 255 where the image has none.
void NormaliseToRgba8(png_structp png, png_infop info)
{
    // This is the stored colour type; the requests below change what info reports only once
    // ReadPNG calls png_read_update_info.
    int colourType = png_get_color_type(png, info);
    bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Packing alone would leave a 4-bit white as 15; this scales it to 255.
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    // Only an image with neither tRNS nor an alpha channel gets the filler: RGB 10, 20, 30 becomes
    // 10, 20, 30, 255.
    if (hasTransparency) {
        png_set_tRNS_to_alpha(png);
    } else if ((colourType & PNG_COLOR_MASK_ALPHA) == 0) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
}

// The steps up to the updated header, then (unless headerOnly) every row into the reader's pixels.
bool ReadPNG(PngReader* reader, bool headerOnly)
{
    // The length test comes first so that the signature check cannot read beyond a shorter block.
    if (reader->size < kSignatureSize || png_sig_cmp(reader->data, 0, kSignatureSize) != 0) {
        ErrorConsolePrintf("Not a PNG\n");
        ErrorConsolePrintf("ReadPNG :: a PNG error occured\n");
        reader->error = true;
        return false;
    }
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (reader->png != nullptr) {
        reader->info = png_create_info_struct(reader->png);
        reader->endInfo = png_create_info_struct(reader->png);
    }
    // The null tests must precede setjmp, which needs a valid png. Every later png_error lands
    // here with a nonzero result; pixels and rows stay in the reader for FreeReader.
    if (reader->info == nullptr || reader->endInfo == nullptr || setjmp(png_jmpbuf(reader->png)) != 0) {
        ErrorConsolePrintf("ReadPNG :: a PNG error occured\n");
        reader->error = true;
        DestroyPngStructs(reader);
        return false;
    }
    // The signature has been checked already, so the callback starts at byte 8 and
    // png_set_sig_bytes tells libpng not to expect those bytes again.
    reader->position = kSignatureSize;
    png_set_read_fn(reader->png, reader, ReadPNG_ReadCallback);
    png_set_sig_bytes(reader->png, kSignatureSize);
    // Limits and skipped chunks must be set before png_read_info: an oversized header then fails
    // before any pixels are allocated.
    png_set_user_limits(reader->png, kImageMaxSide, kImageMaxSide);
    png_set_keep_unknown_chunks(reader->png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    png_read_info(reader->png, reader->info);
    NormaliseToRgba8(reader->png, reader->info);
    png_read_update_info(reader->png, reader->info);
    reader->width = png_get_image_width(reader->png, reader->info);
    reader->height = png_get_image_height(reader->png, reader->info);
    // Rows are spaced width x 4 bytes apart, 400 for a width of 100, so a longer row would overrun
    // its neighbour or the block.
    if (png_get_rowbytes(reader->png, reader->info) != size_t{reader->width} * 4) {
        png_error(reader->png, "rows are not 8-bit RGBA");
    }
    if (headerOnly) {
        return true;
    }
    size_t rowBytes = size_t{reader->width} * 4;
    if (reader->pixels == nullptr) {
        reader->pixels = static_cast<uint8_t*>(MM_Alloc(rowBytes * reader->height, false));
    }
    reader->rows = static_cast<png_bytep*>(MM_Alloc(sizeof(png_bytep) * reader->height, false));
    if (reader->pixels == nullptr || reader->rows == nullptr) {
        png_error(reader->png, "out of memory");
    }
    for (uint32_t row = 0; row < reader->height; ++row) {
        reader->rows[row] = reader->pixels + row * rowBytes;
    }
    // Takes all row addresses at once because an interlaced image returns to its rows over several
    // passes.
    png_read_image(reader->png, reader->rows);
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(reader->png, reader->endInfo);
    return true;
}

// Halves once per factor of two in scale, rounding down, and stops when either side is 1. Scale 4
// takes 100 x 50 to 50 x 25, then 25 x 12; scale 3 halves once.
void HalveByScale(PngReader* reader, int scale)
{
    while (scale >= 2 && reader->width >= 2 && reader->height >= 2) {
        int32_t halfWidth = static_cast<int32_t>(reader->width / 2);
        int32_t halfHeight = static_cast<int32_t>(reader->height / 2);
        GR_Image_HalveRGBA(halfWidth, halfHeight, reader->pixels, static_cast<int32_t>(reader->width),
            static_cast<int32_t>(reader->height), reader->pixels);
        reader->width = static_cast<uint32_t>(halfWidth);
        reader->height = static_cast<uint32_t>(halfHeight);
        scale /= 2;
    }
}

}  // namespace

// The pixels returned belong to the shared reader and last until it is freed or replaced. A repeat
// call with the same address and size returns the earlier result without decoding, so bytes
// changed in place need GR_Image_FreeReader first.
uint8_t* GR_Image_DecodeToRGBA(const void* data, uint32_t size, int32_t* width, int32_t* height, bool halvingAllowed)
{
    if (sharedReader != nullptr && (sharedReader->data != data || sharedReader->size != size)) {
        GR_Image_FreeReader();
    }
    if (sharedReader == nullptr) {
        sharedReader = CreateReader(data, size);
        if (!ReadPNG(sharedReader, false)) {
            // A failure is not cached, so the next call tries again.
            GR_Image_FreeReader();
            *width = -1;
            *height = -1;
            return nullptr;
        }
        HalveByScale(sharedReader, halvingAllowed ? GR_Image_TextureScale.load(std::memory_order_relaxed) : 1);
    }
    *width = static_cast<int32_t>(sharedReader->width);
    *height = static_cast<int32_t>(sharedReader->height);
    return sharedReader->pixels;
}

void GR_Image_FreeReader()
{
    if (sharedReader != nullptr) {
        FreeReader(sharedReader);
        sharedReader = nullptr;
    }
}

// Gives the size before any halving, and leaves the shared reader untouched, which lets decode
// jobs call it.
bool GR_Image_PNGGetSize(const void* data, uint32_t size, int32_t* width, int32_t* height)
{
    PngReader* reader = CreateReader(data, size);
    bool ok = ReadPNG(reader, true);
    *width = ok ? static_cast<int32_t>(reader->width) : -1;
    *height = ok ? static_cast<int32_t>(reader->height) : -1;
    FreeReader(reader);
    return ok;
}

namespace {

// StartJob allocates this and the job body deletes it. The data is not copied, so it must outlive
// the job.
struct DecodeJob {
    const void* data;
    uint32_t size;
    ImageDecodeCallback callback;
    void* user;
    bool halvingAllowed;
};

// A header pass learns the size, so the rows are read straight into the pixels handed over.
void GR_Image_PNGDecodeJob(void* argument)
{
    auto* job = static_cast<DecodeJob*>(argument);
    uint8_t* pixels = nullptr;
    int32_t width = -1, height = -1;
    if (GR_Image_PNGGetSize(job->data, job->size, &width, &height)) {
        PngReader* reader = CreateReader(job->data, job->size);
        reader->pixels = static_cast<uint8_t*>(MM_Alloc(uint64_t(width) * uint64_t(height) * 4, false));
        if (reader->pixels != nullptr && ReadPNG(reader, false)) {
            HalveByScale(reader, job->halvingAllowed ? GR_Image_TextureScale.load(std::memory_order_relaxed) : 1);
            pixels = reader->pixels;
            width = int32_t(reader->width);
            height = int32_t(reader->height);
            // Ownership passes to the callback; without this, FreeReader would release the pixels
            // about to be handed over.
            reader->pixels = nullptr;
        }
        FreeReader(reader);
    }
    // A decode can fail after the header pass has set a real size, so the size is reset to match
    // the null pixels.
    if (pixels == nullptr) width = height = -1;
    job->callback(pixels, width, height, job->user);
    delete job;
}

void GR_Image_FioqDecodeJob(void* argument)
{
    auto* job = static_cast<DecodeJob*>(argument);
    int32_t width = -1, height = -1;
    uint8_t* pixels = GR_Image_DecodeFioq(job->data, job->size, &width, &height);
    if (pixels == nullptr) width = height = -1;
    job->callback(pixels, width, height, job->user);
    delete job;
}

bool StartJob(JobCallback body, const void* data, uint32_t size, ImageDecodeCallback callback, void* user,
    bool halvingAllowed)
{
    // False means the callback will not be called, so the caller keeps responsibility for its data
    // and user pointer.
    if (data == nullptr || size == 0 || callback == nullptr || AssetJobPool == nullptr) return false;
    auto* job = new DecodeJob{data, size, callback, user, halvingAllowed};
    // Once accepted, the record belongs to the job, which may already have deleted it; only a
    // refused one is deleted here.
    if (JobWorkerPool_Submit(AssetJobPool, body, nullptr, job) >= 0) return true;
    delete job;
    return false;
}

}  // namespace

bool GR_Image_StartPNGDecodeJob(const void* data, uint32_t size, ImageDecodeCallback callback, void* user,
    bool halvingAllowed)
{
    return StartJob(GR_Image_PNGDecodeJob, data, size, callback, user, halvingAllowed);
}

bool GR_Image_StartFioqDecodeJob(const void* data, uint32_t size, ImageDecodeCallback callback, void* user,
    bool halvingAllowed)
{
    return StartJob(GR_Image_FioqDecodeJob, data, size, callback, user, halvingAllowed);
}
