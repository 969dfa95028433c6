// Image decoding: PNG (libpng), JPEG (libjpeg), GIF (giflib), the runner's "fioq" op-stream
// format and "2zoq" (a "fioq" image packed with bzip2) into 8-bit RGBA pixels
// (R | G << 8 | B << 16 | A << 24, rows top first).
// The shared PNG reader belongs to the main thread; texture setup and the loaders call it.
// Invariant: no decoder reads past its input or writes past width x height x 4 bytes, and no
// image wider or taller than kImageMaxSide is decoded.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t kImageMaxSide = 16384;

// The texture scale (a power of two, 1 at start): PNG images decoded with halving allowed are
// halved once per factor 2. Written on the main thread, read by decode jobs.
extern std::atomic<int> GR_Image_TextureScale;

// Main-thread PNG decode into the shared reader: its pixels (valid until GR_Image_FreeReader),
// width and height; null with -1, -1 on failure. A second call for the same data returns the
// same pixels without decoding; a call for other data decodes afresh.
uint8_t* GR_Image_DecodeToRGBA(const void* data, uint32_t size, int32_t* width, int32_t* height, bool halvingAllowed);
void GR_Image_FreeReader();
// The size from the PNG header alone; false with -1, -1 when it cannot be read.
bool GR_Image_PNGGetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);

// Decodes a "fioq" or "2zoq" image: new pixels the caller frees with MemoryManager_Free, or null
// (outputs untouched) for a bad image.
uint8_t* GR_Image_DecodeFioq(const void* data, uint32_t size, int32_t* width, int32_t* height);
// The same decoding a band of rows at a time, for a caller that hands the rows on and needs no
// buffer of the whole image: GR_Image_FioqOpen answers null (outputs untouched) for an image that
// GR_Image_DecodeFioq refuses before decoding; each GR_Image_FioqReadRows writes the next `count`
// rows (width x count x 4 bytes) and answers false when the stream ends before them or fewer rows
// are left; GR_Image_FioqClose ends the decoding.
struct FioqRows;
FioqRows* GR_Image_FioqOpen(const void* data, uint32_t size, int32_t* width, int32_t* height);
bool GR_Image_FioqReadRows(FioqRows* rows, uint32_t count, uint8_t* out);
void GR_Image_FioqClose(FioqRows* rows);
// The size from a "fioq" or "2zoq" header; false for data too short or of another tag.
bool GR_Image_FioqGetSize(const void* data, uint32_t size, int32_t* width, int32_t* height);

// Decodes a JPEG (greyscale, RGB, CMYK or YCCK): new pixels the caller frees with
// MemoryManager_Free, with width and height stored, or null. A fatal decoder error is reported as
// a script error, after the decoder is gone. Main thread only.
uint8_t* ReadJPEG(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// The same, with a fatal decoder error printed on the debug console instead: for images inside
// assets, where a bad image must not end the load.
uint8_t* ReadJPEGQuietly(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);

// Decodes the first frame of a GIF onto its logical screen: new pixels the caller frees with
// MemoryManager_Free, with the screen's width and height stored, or null with the console line
// "ReadGIF :: a GIF error occured".
uint8_t* ReadGIF(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);

// Decoding on a job worker: the callback runs on the worker with the pixels (the callback owns
// them; MemoryManager_Free) or null with -1, -1. The data must stay valid until then. False when
// the data, size or callback is missing or the job cannot be queued (the caller then decodes on
// the main thread).
using ImageDecodeCallback = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* user);
// The jobs go to AssetJobPool (core/runtime/job_worker.h).
bool GR_Image_StartPNGDecodeJob(const void* data, uint32_t size, ImageDecodeCallback callback, void* user,
    bool halvingAllowed);
bool GR_Image_StartFioqDecodeJob(const void* data, uint32_t size, ImageDecodeCallback callback, void* user,
    bool halvingAllowed);

// Box-filters src (sw x sh) down to dst (dw x dh); dst may be src when dw <= sw / 2.
void GR_Image_HalveRGBA(int32_t dw, int32_t dh, uint8_t* dst, int32_t sw, int32_t sh, const uint8_t* src);
