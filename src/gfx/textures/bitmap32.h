// CBitmap32: a plain 32-bit image (byte 3 of each pixel is alpha, rows from the top, no
// padding). Sprites keep their frames in it, collision masks and textures are made from it.
// Invariant: a valid bitmap owns width x height pixels and its byte size is width x height x 4;
// an invalid one has none, and every reader checks the flag first. A valid bitmap of no area has
// no block at all, so copies skip it rather than hand a null block to memcpy.
#pragma once

#include "gfx/textures/bitmap.h"

#include <cstdint>

struct OpaqueBounds {
    float left, top, right, bottom;
};

class CBitmap32 {
public:
    CBitmap32() = default;
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;
    virtual ~CBitmap32();

    void InitFilled(int32_t width, int32_t height, uint32_t colour);
    void InitFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
    void InitFrom32Bit(IBitmap* bitmap, bool removeBackground, bool smooth);
    void InitFromRGB(IBitmap* bitmap, bool removeBackground, bool smooth);
    void InitFromImage(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    void InitCopy(const CBitmap32& other);
    void InitSubRect(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);
    void Assign(const CBitmap32& other);

    bool IsValid() const { return valid_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    uint32_t* GetPixelData(int32_t* byteSize) const;
    OpaqueBounds GetOpaqueBounds() const;
    // A new TBitmap of format 7 with a copy of the pixels; null when invalid.
    TBitmap* ToTBitmap() const;
    void SetAlphaFromBitmap(const CBitmap32* other);
    void Resize(int32_t width, int32_t height);

private:
    // Valid and width x height zero pixels; false (and invalid) when the size cannot be held.
    bool Allocate(int32_t width, int32_t height);
    void Clear();
    void RemoveBackground(bool smooth);

    bool valid_ = false;
    int32_t width_ = 0, height_ = 0;
    int32_t byteSize_ = 0;
    uint32_t* pixels_ = nullptr;
};
