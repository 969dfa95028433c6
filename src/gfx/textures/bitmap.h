// In-memory images independent of the graphics device: IBitmap and its one implementation
// TBitmap (seven pixel formats over a block laid out like a BMP file without its signature),
// and IBitmapLoader with BitmapLoader, a source of one decoded 32-bit image. Sprite loading and
// saving, surface read-back and texture creation use them. Invariant: a TBitmap's pixel pointer,
// when set, lies in its own block with stride x height bytes after it.
#pragma once

#include <cstdint>

constexpr uint32_t kBitmapHeaderSize = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() const = 0;
    virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void Unlock(uint8_t* pointer) = 0;
    virtual void CopyFrom(IBitmap* other) = 0;
    virtual void FreePixels() = 0;
    virtual uint64_t GetAuxiliary() const = 0;
    // Takes the block (a memory-manager block); false, with no pixels, when its header does not
    // describe pixels that fit in it.
    virtual bool Attach(uint8_t* block, uint32_t size) = 0;
};

class TBitmap final : public IBitmap {
public:
    ~TBitmap() override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return width_; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return height_; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() const override { return format_; }
    uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void Unlock(uint8_t*) override {}
    void CopyFrom(IBitmap* other) override;
    void FreePixels() override;
    uint64_t GetAuxiliary() const override { return auxiliary_; }
    bool Attach(uint8_t* block, uint32_t size) override;
    // The data block and its size; null when there is none.
    const uint8_t* Block(uint32_t* size) const;
    int32_t Stride() const { return stride_; }

private:
    void UpdateStride();
    // Width, height and format from the block's header; false when its pixels do not fit.
    bool ReadHeader(int32_t format);

    uint8_t* block_ = nullptr;
    uint64_t auxiliary_ = 0;
    uint8_t* pixels_ = nullptr;
    uint32_t blockSize_ = 0;
    int32_t format_ = 7, width_ = 0, height_ = 0, stride_ = 0;
    int32_t changes_ = -1;
};

TBitmap* TBitmap_Create();
// Bytes per row of a format; 1- and 4-bit rows round up to whole bytes. Negative widths count as 0.
int32_t TBitmap_Stride(int32_t format, int32_t width);

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiFrame() const = 0;
    virtual int32_t GetFrameCount() const = 0;
    // A new TBitmap the caller owns, or null.
    virtual IBitmap* GetFrame(int32_t index) = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    BitmapLoader(uint8_t* block, uint32_t size) : block_(block), size_(size) {}
    ~BitmapLoader() override;
    bool IsMultiFrame() const override { return false; }
    int32_t GetFrameCount() const override { return frameCount_; }
    IBitmap* GetFrame(int32_t index) override;

private:
    uint8_t* block_;
    uint32_t size_;
    int32_t frameCount_ = 1;
};

// A loader of one width x height image of 32-bit pixels (copied); null for a size of 0 or one
// above 16384 on a side.
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height);
