/*
 * Builds, copies, crops, stretches and keys blocks of 32-bit pixels. The initialisers drop the old
 * pixels, take a zeroed block from Allocate and fill it; they return nothing, so a failure shows
 * only as an invalid bitmap. InitFromImage chooses the path for foreign bitmaps: InitFrom32Bit
 * keeps the source's alpha, while InitFromBitmap goes through InitFromRGB, which makes each pixel
 * opaque. Both can finish with RemoveBackground, which needs the pixels already in place.
 */
#include "gfx/textures/bitmap32.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr uint32_t kSmoothStep = 32;

uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }

}  // namespace

CBitmap32::~CBitmap32() { Clear(); }

// Resets the block, the flag and the sizes together, so no reader can meet a size without its
// pixels. Allocate starts here, which is why a failed allocation leaves an invalid bitmap and not
// the old picture.
void CBitmap32::Clear()
{
    MemoryManager_Free(pixels_);
    pixels_ = nullptr;
    valid_ = false;
    width_ = height_ = byteSize_ = 0;
}

bool CBitmap32::Allocate(int32_t width, int32_t height)
{
    Clear();
    if (width < 0 || height < 0 || width > kImageMaxSide || height > kImageMaxSide) return false;
    uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    pixels_ = static_cast<uint32_t*>(MM_Alloc(bytes, true));
    // A null block counts as failure only when bytes were asked for: 0 x 5 needs 0 bytes and still
    // becomes a valid bitmap.
    if (pixels_ == nullptr && bytes != 0) return false;
    valid_ = true;
    width_ = width;
    height_ = height;
    byteSize_ = int32_t(bytes);
    return true;
}

void CBitmap32::InitFilled(int32_t width, int32_t height, uint32_t colour)
{
    // Sizes below 1 are raised to 1, so a filled bitmap has at least one pixel unless the
    // allocation fails.
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    // Swaps the lowest and third bytes and forces full alpha, ignoring the top byte of the colour:
    // 0x00112233 becomes 0xFF332211.
    uint32_t pixel = (colour >> 16 & 0xFF) | (colour & 0xFF00) | (colour & 0xFF) << 16 | kAlphaMask;
    std::fill_n(pixels_, size_t(width_) * height_, pixel);
}

void CBitmap32::InitFrom32Bit(IBitmap* bitmap, bool removeBackground, bool smooth)
{
    Clear();
    if (bitmap == nullptr) return;
    if (bitmap->GetAuxiliary() != 0) bitmap->CopyFrom(bitmap);
    if (bitmap->GetFormat() != 7) return;
    int32_t stride = 0;
    uint8_t* row = nullptr;
    if (bitmap->Lock(0, &row, &stride) == nullptr || !Allocate(bitmap->GetWidth(), bitmap->GetHeight())) {
        Clear();
        return;
    }
    // A 0 x 5 bitmap has height 5 but no block, so the row count comes from the byte size and the
    // loop does not run.
    const int32_t rows = byteSize_ != 0 ? height_ : 0;
    // The source advances by its own stride, which may differ from width x 4, while the rows
    // stored here are packed.
    for (int32_t y = 0; y < rows; ++y, row += stride) std::memcpy(pixels_ + size_t(y) * width_, row, size_t(width_) * 4);
    bitmap->Unlock(row);
    if (removeBackground) RemoveBackground(smooth);
}

// Takes 3-byte (format 6) or 4-byte (format 7) pixels and leaves the bitmap invalid for other
// formats. The fourth source byte is never read.
void CBitmap32::InitFromRGB(IBitmap* bitmap, bool removeBackground, bool smooth)
{
    Clear();
    if (bitmap == nullptr || (bitmap->GetFormat() != 6 && bitmap->GetFormat() != 7)) return;
    int32_t bytesPerPixel = bitmap->GetFormat() == 6 ? 3 : 4;
    int32_t stride = 0;
    uint8_t* row = nullptr;
    if (bitmap->Lock(0, &row, &stride) == nullptr || !Allocate(bitmap->GetWidth(), bitmap->GetHeight())) {
        Clear();
        return;
    }
    for (int32_t y = 0; y < height_; ++y, row += stride) {
        for (int32_t x = 0; x < width_; ++x) {
            const uint8_t* in = row + size_t(x) * bytesPerPixel;
            // The first byte lands lowest: bytes 0x10, 0x20, 0x30 become 0xFF302010.
            pixels_[size_t(y) * width_ + x] = in[0] | in[1] << 8 | in[2] << 16 | kAlphaMask;
        }
    }
    bitmap->Unlock(row);
    if (removeBackground) RemoveBackground(smooth);
}

void CBitmap32::InitFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth)
{
    Clear();
    if (bitmap == nullptr) return;
    if (bitmap->GetFormat() == 6 || bitmap->GetFormat() == 7) {
        InitFromRGB(bitmap, removeBackground, smooth);
        return;
    }
    // Other formats go through a temporary TBitmap. If that copy is still neither format 6 nor 7,
    // InitFromRGB leaves the converted bitmap invalid, and Assign then leaves this one invalid
    // too.
    std::unique_ptr<TBitmap> copy(TBitmap_Create());
    copy->CopyFrom(bitmap);
    CBitmap32 converted;
    converted.InitFromRGB(copy.get(), removeBackground, smooth);
    Assign(converted);
}

void CBitmap32::InitFromImage(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha)
{
    if (keepAlpha) {
        InitFrom32Bit(bitmap, removeBackground, smooth);
    } else {
        InitFromBitmap(bitmap, removeBackground, smooth);
    }
}

void CBitmap32::InitCopy(const CBitmap32& other) { Assign(other); }

// The rectangle is not clipped: one that reaches outside the source gives an invalid bitmap. The
// source must be another bitmap, because Clear runs before it is read.
void CBitmap32::InitSubRect(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Clear();
    // The sums are made in 64 bits so that a large x or y cannot wrap past the bounds check.
    // Allocate comes after the checks, and the byte size is tested last because it is Allocate
    // that sets it.
    if (!other.valid_ || x < 0 || y < 0 || width < 0 || height < 0 || int64_t(x) + width > other.width_
        || int64_t(y) + height > other.height_ || !Allocate(width, height) || byteSize_ == 0)
        return;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(pixels_ + size_t(row) * width, other.pixels_ + size_t(y + row) * other.width_ + x, size_t(width) * 4);
}

void CBitmap32::Assign(const CBitmap32& other)
{
    // Without this test Clear would free the very pixels about to be copied.
    if (&other == this) return;
    Clear();
    if (!other.valid_ || !Allocate(other.width_, other.height_) || byteSize_ == 0) return;
    std::memcpy(pixels_, other.pixels_, size_t(byteSize_));
}

// The block stays owned by the bitmap; a later initialiser or Resize frees it, so the pointer must
// not be kept across them.
uint32_t* CBitmap32::GetPixelData(int32_t* byteSize) const
{
    *byteSize = byteSize_;
    return pixels_;
}

// The bounds are inclusive pixel indices, and a pixel counts as opaque as soon as its alpha is not
// 0.
OpaqueBounds CBitmap32::GetOpaqueBounds() const
{
    OpaqueBounds bounds = {0, 0, 0, 0};
    if (!valid_ || width_ == 0 || height_ == 0) return bounds;
    // The bounds start inside out so that the first opaque pixel sets all four. With no opaque
    // pixel they stay so: a clear 4 x 4 bitmap gives left 3, top 3, right 0, bottom 0.
    int32_t left = width_ - 1, top = height_ - 1, right = 0, bottom = 0;
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            if (Alpha(pixels_[size_t(y) * width_ + x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return {float(left), float(top), float(right), float(bottom)};
}

// The caller owns the result. It is returned even when its pixels could not be locked, and then
// nothing has been copied into it.
TBitmap* CBitmap32::ToTBitmap() const
{
    if (!valid_) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(7);
    bitmap->SetWidth(width_);
    bitmap->SetHeight(height_);
    int32_t stride = 0;
    uint8_t* row = nullptr;
    if (bitmap->Lock(0, &row, &stride) == nullptr || byteSize_ == 0) return bitmap;
    for (int32_t y = 0; y < height_; ++y, row += stride) std::memcpy(row, pixels_ + size_t(y) * width_, size_t(width_) * 4);
    bitmap->Unlock(row);
    return bitmap;
}

// Works on the top-left overlap of the two bitmaps; pixels beyond it keep their alpha. The other
// bitmap's own alpha plays no part.
void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!valid_ || other == nullptr || !other->valid_) return;
    int32_t width = std::min(width_, other->width_), height = std::min(height_, other->height_);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t source = other->pixels_[size_t(y) * other->width_ + x];
            // The level is the plain mean of the three colour bytes: 0x00FFFFFF gives 255,
            // 0x000000FF gives 85.
            uint32_t level = ((source & 0xFF) + (source >> 8 & 0xFF) + (source >> 16 & 0xFF)) / 3;
            uint32_t& pixel = pixels_[size_t(y) * width_ + x];
            // Taking the smaller value means the mask can lower alpha but not raise it: alpha 128
            // under level 255 stays 128.
            pixel = (pixel & kColourMask) | std::min(Alpha(pixel), level) << 24;
        }
    }
}

// Stretches by picking the nearest lower source pixel, without blending. The old block is freed
// only after the new one is filled, so a refused size or a failed allocation leaves the picture as
// it was.
void CBitmap32::Resize(int32_t width, int32_t height)
{
    if (!valid_ || (width == width_ && height == height_)) return;
    if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) return;
    auto* resized = static_cast<uint32_t*>(MM_Alloc(uint64_t(width) * uint64_t(height) * 4, true));
    if (resized == nullptr) return;
    // A bitmap of no area has no pixels to stretch: the resized one stays clear.
    for (int32_t i = 0; width_ > 0 && height_ > 0 && i < height; ++i) {
        // Growing from 2 rows to 4 reads source rows 0, 0, 1, 1.
        int32_t row = int32_t(int64_t(i) * height_ / height);
        for (int32_t j = 0; j < width; ++j)
            resized[size_t(i) * width + j] = pixels_[size_t(row) * width_ + int32_t(int64_t(j) * width_ / width)];
    }
    MemoryManager_Free(pixels_);
    pixels_ = resized;
    width_ = width;
    height_ = height;
    byteSize_ = width * height * 4;
}

// The bottom-left pixel's colour keys the background out; transparent pixels then take the
// colour of an opaque neighbour (left, right, above, below) so filtering at the edges does not
// darken them, and smoothing fades the opaque pixels around each transparent one.
void CBitmap32::RemoveBackground(bool smooth)
{
    if (!valid_ || width_ == 0 || height_ == 0) return;
    uint32_t key = pixels_[size_t(height_ - 1) * width_] & kColourMask;
    size_t count = size_t(width_) * height_;
    // Matching pixels lose their alpha wherever they lie, not just those joined to the corner.
    // Their colour stays until the next pass.
    for (size_t i = 0; i < count; ++i)
        if ((pixels_[i] & kColourMask) == key) pixels_[i] &= kColourMask;
    auto at = [this](int32_t x, int32_t y) -> uint32_t& { return pixels_[size_t(y) * width_ + x]; };
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            if (Alpha(at(x, y)) != 0) continue;
            const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int n = 0; n < 4; ++n) {
                if (nx[n] < 0 || ny[n] < 0 || nx[n] >= width_ || ny[n] >= height_) continue;
                uint32_t neighbour = at(nx[n], ny[n]);
                if (Alpha(neighbour) == 0) continue;
                // The filled pixel keeps alpha 0, so it does not serve as a neighbour for the next
                // one: colours spread one pixel deep, and transparent pixels further in keep their
                // own.
                at(x, y) = neighbour & kColourMask;
                break;
            }
        }
    }
    if (!smooth) return;
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            if (Alpha(at(x, y)) != 0) continue;
            for (int32_t by = std::max(y - 1, 0); by <= std::min(y + 1, height_ - 1); ++by) {
                for (int32_t bx = std::max(x - 1, 0); bx <= std::min(x + 1, width_ - 1); ++bx) {
                    uint32_t& pixel = at(bx, by);
                    // An opaque pixel loses 32 for each transparent pixel around it: with three of
                    // them, 255 ends at 159. The test stops the subtraction from wrapping: after
                    // seven steps alpha is 31 and stays there. A pixel that reaches exactly 0
                    // counts as transparent if the scan comes to it later.
                    if (Alpha(pixel) >= kSmoothStep) pixel -= kSmoothStep << 24;
                }
            }
        }
    }
}
