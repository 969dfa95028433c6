// Sprite frames from images: a file recognised by its first bytes (GIF, PNG or JPEG), or pixels
// cut into a horizontal strip of frames; the sprite then gets textures, entries, a box and masks.
#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/image_decode.h"
#include "io/files/whole_file.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/sprite.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Sprite images are capped where the decoders cap them: 16384 pixels a side, 4 bytes each.
constexpr uint64_t MaxImageFileBytes = uint64_t(1) << 31;

// The length is tested first, so that memcmp does not read past the end of a file shorter than the
// magic.
bool StartsWith(const uint8_t* bytes, uint64_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

}  // namespace

// Turns the sprite into a skeletal one. The record is read and measured before anything is freed,
// so a failed read returns false and leaves the sprite as it was.
bool CSprite::LoadSkeletonFile(const char* name)
{
    auto record = std::make_unique<CSkeletonSprite>();
    if (!record->InitFromFile(name)) return false;
    // Seeded with the current size, which stands if the measuring writes nothing.
    int32_t measuredWidth = width, measuredHeight = height;
    Skeleton_MeasureSize(*record->data, &measuredWidth, &measuredHeight);
    // Carried across Free(), so that the sprite keeps its name and its place in the table.
    const char* keptName = this->name;
    const int32_t keptIndex = index;
    Free();
    this->name = keptName;
    index = keptIndex;
    // Ownership passes to the sprite here; until this line the unique_ptr would delete the record
    // on an early return.
    skeleton = record.release();
    kind = SpriteKind_Skeletal;
    frameCount = SpriteSkeletonFrameCount;
    width = measuredWidth;
    height = measuredHeight;
    return true;
}

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t originX,
    int32_t originY, bool strip)
{
    uint64_t size = 0;
    uint8_t* bytes = File_ReadWhole(path, MaxImageFileBytes, &size);
    if (bytes == nullptr) return false;
    // The file's bytes are freed right after this call, whatever it returns, so nothing the
    // loaders build may point into them.
    const bool loaded = LoadFromImageData(bytes, size, frames, precise, removeBackground, smooth, originX, originY, strip);
    MemoryManager_Free(bytes);
    return loaded;
}

bool CSprite::LoadFromImageData(const uint8_t* bytes, uint64_t size, int32_t frames, bool precise, bool removeBackground,
    bool smooth, int32_t originX, int32_t originY, bool strip)
{
    // The bound also makes the narrowing to uint32_t below lossless: at most 2147483648 bytes,
    // under the type's 4294967295.
    if (size > MaxImageFileBytes) return false;
    // The contents choose the decoder, whatever the file is called. "GIF8" matches both GIF87a and
    // GIF89a; data that matches no magic leaves decode null and fails the load.
    const auto decode = StartsWith(bytes, size, "\xFF\xD8\xFF", 3) ? &CSprite::LoadFromJPEGData
                        : StartsWith(bytes, size, "GIF8", 4)       ? &CSprite::LoadFromGIFData
                        : StartsWith(bytes, size, "\x89PNG", 4)    ? &CSprite::LoadFromPNGData
                                                                   : nullptr;
    if (decode == nullptr) return false;
    return (this->*decode)(bytes, uint32_t(size), frames, precise, removeBackground, smooth, originX, originY, strip);
}

bool CSprite::LoadFromGIFData(const uint8_t* bytes, uint32_t size, int32_t frames, bool precise, bool removeBackground,
    bool smooth, int32_t originX, int32_t originY, bool strip)
{
    return LoadFromDecoded(ReadGIF, bytes, size, frames, precise, removeBackground, smooth, originX, originY, strip);
}

bool CSprite::LoadFromJPEGData(const uint8_t* bytes, uint32_t size, int32_t frames, bool precise, bool removeBackground,
    bool smooth, int32_t originX, int32_t originY, bool strip)
{
    return LoadFromDecoded(ReadJPEG, bytes, size, frames, precise, removeBackground, smooth, originX, originY, strip);
}

// Common path of the readers that hand over a pixel buffer. The buffer is released here with
// MemoryManager_Free after the frames are cut, whereas the PNG path releases its pixels through
// GR_Image_FreeReader.
bool CSprite::LoadFromDecoded(ImageReader read, const uint8_t* bytes, uint32_t size, int32_t frames, bool precise,
    bool removeBackground, bool smooth, int32_t originX, int32_t originY, bool strip)
{
    int32_t w = -1, h = -1;
    uint8_t* pixels = read(bytes, size, &w, &h);
    if (pixels == nullptr) return false;
    const bool loaded = LoadFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, frames, precise,
        removeBackground, smooth, originX, originY, strip);
    MemoryManager_Free(pixels);
    return loaded;
}

bool CSprite::LoadFromPNGData(const uint8_t* bytes, uint32_t size, int32_t frames, bool precise, bool removeBackground,
    bool smooth, int32_t originX, int32_t originY, bool strip)
{
    int32_t w = -1, h = -1;
    const uint8_t* pixels = GR_Image_DecodeToRGBA(bytes, size, &w, &h, false);
    if (pixels == nullptr) return false;
    const bool loaded = LoadFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, frames, precise, removeBackground, smooth,
        originX, originY, strip);
    // Released only after LoadFromPixels has returned, because the frames are cut from the
    // decoder's pixels.
    GR_Image_FreeReader();
    return loaded;
}

bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise, bool removeBackground,
    bool smooth, int32_t originX, int32_t originY, bool strip)
{
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(pixels, w, h));
    // Comes before the settings below because it starts with Free(). The rebuild comes last: the
    // box depends on bboxMode and the bitmaps, and BuildMasks on precise, transparent and who owns
    // the entries.
    LoadStrip(loader.get(), removeBackground, smooth, frames, strip);
    bboxMode = SpriteBBoxMode_Automatic;
    preload = true;
    this->precise = precise;
    this->originX = originX;
    this->originY = originY;
    CreateTextures();
    CreateTexturePageEntries();
    ComputeBoundingBox();
    BuildMasks();
    return true;
}

// Frames of equal width side by side; a column left over at the right is dropped.
void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frames, bool strip)
{
    std::unique_ptr<IBitmap> image(loader == nullptr ? nullptr : loader->GetFrame(0));
    Free();
    transparent = removeBackground;
    this->smooth = smooth;
    if (image == nullptr) {
        DebugConsolePrintf("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // Each frame keeps at least one column, so a frame count cannot ask for more bitmaps than
    // pixels, and the strip of an image the loader holds stays within the sprite bound.
    static_assert(SpriteMaxFrames >= kImageMaxSide && SpriteMaxPixels >= int64_t(kImageMaxSide) * kImageMaxSide);
    // For an image 100 wide, 3 frames are 33 wide each and column 99 is dropped; 0 frames become
    // 1, and 500 become 100 frames of one column. The inner max keeps the clamp's range valid, and
    // the division below away from zero, for an image of width 0.
    frameCount = std::clamp(frames, 1, std::max(image->GetWidth(), 1));
    width = image->GetWidth() / frameCount;
    height = image->GetHeight();
    CBitmap32 whole;
    if (strip) {
        whole.InitFrom32Bit(image.get(), false, false);
    } else {
        // Background removal and smoothing run once over the whole image, before it is cut; the
        // strip branch asks for neither.
        whole.InitFromBitmap(image.get(), removeBackground, smooth);
    }
    // The frames are cut from whole, so the source image can go before their bitmaps are
    // allocated.
    image.reset();
    bitmapCount = frameCount;
    bitmaps = new CBitmap32*[size_t(frameCount)];
    for (int32_t i = 0; i < frameCount; ++i) {
        bitmaps[i] = new CBitmap32();
        // With frames 33 wide, frame 2 takes columns 66 to 98.
        bitmaps[i]->InitSubRect(whole, i * width, 0, width, height);
    }
}
