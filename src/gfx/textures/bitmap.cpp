/*
 * Holds an image as one memory block, a 52-byte header followed by its rows, and makes such blocks
 * from raw 32-bit pixels. A bitmap gets its block in one of three ways: Lock allocates it on first
 * use, Attach takes one over, and CopyFrom duplicates another bitmap's. The last two read the size
 * back from the header. Width, height and format belong before the first Lock, which sizes the
 * block from them; the setters do not resize an existing block.
 */
#include "gfx/textures/bitmap.h"

#include "core/collections/little_endian.h"
#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"

#include <cstring>

namespace {

constexpr uint32_t kPixelOffsetField = 8;

int32_t FormatOfDepth(uint16_t bits)
{
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

void WriteHeader(uint8_t* block, int32_t width, int32_t height)
{
    // Field offsets are those of a BMP file less its two signature bytes: the 40-byte info header
    // starts at 12, so pixels begin at 52. Width is at 16, height at 20, planes at 24 and bits per
    // pixel at 26.
    LittleEndian_Write<uint32_t>(block + kPixelOffsetField, kBitmapHeaderSize);
    LittleEndian_Write<uint32_t>(block + 12, 40);
    LittleEndian_Write<int32_t>(block + 16, width);
    LittleEndian_Write<int32_t>(block + 20, height);
    LittleEndian_Write<uint16_t>(block + 24, 1);
    LittleEndian_Write<uint16_t>(block + 26, 32);
}

}  // namespace

int32_t TBitmap_Stride(int32_t format, int32_t width)
{
    // Rows are not padded to four bytes: a width of 10 gives 2 bytes in format 1, 5 in format 2
    // and 30 in format 6. The 64-bit width keeps the rounding and multiplication from overflowing.
    int64_t w = width > 0 ? width : 0;
    switch (format) {
    case 1: return int32_t((w + 7) / 8);
    case 2: return int32_t((w + 1) / 2);
    case 3: return int32_t(w);
    case 4:
    case 5: return int32_t(2 * w);
    case 6: return int32_t(3 * w);
    default: return int32_t(4 * w);
    }
}

TBitmap* TBitmap_Create() { return new TBitmap(); }

TBitmap::~TBitmap() { FreePixels(); }

void TBitmap::UpdateStride() { stride_ = TBitmap_Stride(format_, width_); }

void TBitmap::SetWidth(int32_t width)
{
    ++changes_;
    width_ = width;
    UpdateStride();
}

void TBitmap::SetHeight(int32_t height)
{
    ++changes_;
    height_ = height;
    UpdateStride();
}

void TBitmap::SetFormat(int32_t format)
{
    ++changes_;
    format_ = format;
    UpdateStride();
}

// Null when the size cannot be held (a side above the image limit).
uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* stride)
{
    if (block_ == nullptr) {
        // Checked before the size is computed: at 16384 a side and 4 bytes a pixel the block is
        // 1073741876 bytes, which still fits the 32-bit blockSize_.
        if (width_ < 0 || height_ < 0 || width_ > kImageMaxSide || height_ > kImageMaxSide) return nullptr;
        uint64_t size = uint64_t(stride_) * uint64_t(height_) + kBitmapHeaderSize;
        block_ = static_cast<uint8_t*>(MM_Alloc(size, true));
        if (block_ == nullptr) return nullptr;
        blockSize_ = uint32_t(size);
        LittleEndian_Write<uint32_t>(block_ + kPixelOffsetField, kBitmapHeaderSize);
        pixels_ = block_ + kBitmapHeaderSize;
    }
    if (stride != nullptr) *stride = stride_;
    // The requested row goes out through the pointer, while the return value is the first row. The
    // row is not checked against the height, so callers must keep it in range.
    if (rowPointer != nullptr) *rowPointer = pixels_ + int64_t(row) * stride_;
    return pixels_;
}

void TBitmap::FreePixels()
{
    // Width, height and format survive, so the next Lock allocates a fresh block of the same
    // shape.
    MemoryManager_Free(block_);
    block_ = nullptr;
    pixels_ = nullptr;
    blockSize_ = 0;
    ++changes_;
}

bool TBitmap::ReadHeader(int32_t format)
{
    // Cleared first, so a false return leaves no pixel pointer into a block that failed the
    // checks.
    pixels_ = nullptr;
    if (block_ == nullptr || blockSize_ < kBitmapHeaderSize) return false;
    uint32_t offset = LittleEndian_Read<uint32_t>(block_ + kPixelOffsetField);
    int32_t width = LittleEndian_Read<int32_t>(block_ + 16), height = LittleEndian_Read<int32_t>(block_ + 20);
    format_ = format;
    // A side that is negative or above the limit counts as 0, which makes the image empty.
    width_ = width >= 0 && width <= kImageMaxSide ? width : 0;
    height_ = height >= 0 && height <= kImageMaxSide ? height : 0;
    UpdateStride();
    // The offset is tested first so that the subtraction cannot wrap. A 2 x 2 image in format 7
    // has stride 8 and needs 16 bytes, so with offset 52 the block must hold at least 68.
    if (offset > blockSize_ || uint64_t(stride_) * uint64_t(height_) > blockSize_ - offset) {
        width_ = height_ = stride_ = 0;
        return false;
    }
    pixels_ = block_ + offset;
    return true;
}

bool TBitmap::Attach(uint8_t* block, uint32_t size)
{
    // The new block is owned even when the header is refused, so the caller must not free it after
    // a false return.
    MemoryManager_Free(block_);
    block_ = block;
    blockSize_ = size;
    return ReadHeader(7);
}

// The copy's pixels lie at its block plus the header's pixel offset, as Attach places them.
void TBitmap::CopyFrom(IBitmap* other)
{
    // Copying onto itself would free the pixels before they were read.
    if (other == this) return;
    FreePixels();
    width_ = other->GetWidth();
    height_ = other->GetHeight();
    uint32_t size = 0;
    // Only a TBitmap can hand over its block; from another IBitmap just the width and height are
    // taken.
    auto* source = dynamic_cast<TBitmap*>(other);
    const uint8_t* block = source != nullptr ? source->Block(&size) : nullptr;
    ++changes_;
    if (block == nullptr || size < kBitmapHeaderSize) return;
    block_ = static_cast<uint8_t*>(MM_Alloc(size, false));
    std::memcpy(block_, block, size);
    blockSize_ = size;
    // The format follows the copied header's bit depth, so 24 gives format 6, whereas Attach
    // assumes format 7.
    ReadHeader(FormatOfDepth(LittleEndian_Read<uint16_t>(block_ + 26)));
}

const uint8_t* TBitmap::Block(uint32_t* size) const
{
    *size = blockSize_;
    return block_;
}

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide)
        return nullptr;
    uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    auto* block = static_cast<uint8_t*>(MM_Alloc(bytes + kBitmapHeaderSize, true));
    WriteHeader(block, width, height);
    std::memcpy(block + kBitmapHeaderSize, pixels, bytes);
    return new BitmapLoader(block, uint32_t(bytes + kBitmapHeaderSize));
}

BitmapLoader::~BitmapLoader() { MemoryManager_Free(block_); }

IBitmap* BitmapLoader::GetFrame(int32_t index)
{
    if (index < 0 || index >= frameCount_) return nullptr;
    // The frame takes ownership of its block, so it gets a copy; the loader keeps its own and can
    // give the frame again.
    auto* copy = static_cast<uint8_t*>(MM_Alloc(size_, false));
    std::memcpy(copy, block_, size_);
    TBitmap* frame = TBitmap_Create();
    frame->Attach(copy, size_);
    return frame;
}
