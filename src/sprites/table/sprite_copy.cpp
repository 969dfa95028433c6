// Copies of sprites: a bitmap sprite copied into another, and a sprite's frames read back from
// its texture pages into bitmaps of their own, for editing a sprite that came from the data file.
#include "core/memory/memory_manager.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// How many times the page shrank the image: target width over source width, at least 1.
int32_t Reduction(const TexturePageEntry& entry)
{
    if (entry.sourceWidth <= 0) return 1;
    return std::max(int32_t(float(entry.targetWidth) / float(entry.sourceWidth)), 1);
}

// The frame of a page entry: its bounding size (reduced), the read-back source rectangle placed
// at the target offset; pixels that would fall outside the frame are dropped.
CBitmap32* FrameFromEntry(const TexturePageEntry& entry)
{
    TextureEntry* texture = GR_Texture_Get(entry.textureId, false, false, true, true);
    // A borrowed texture stands in for a page not loaded yet: reading it would copy the stand-in.
    if (texture == nullptr || texture->native == nullptr || texture->borrowed || entry.sourceWidth <= 0 ||
        entry.sourceHeight <= 0) {
        return nullptr;
    }
    uint32_t* pixels = GR_Texture_ReadPixelsRect(texture->native, entry.sourceX, entry.sourceY, entry.sourceWidth, entry.sourceHeight);
    if (pixels == nullptr) return nullptr;
    const int32_t r = Reduction(entry);
    std::unique_ptr<TBitmap> page(TBitmap_Create());
    page->SetFormat(7);
    page->SetWidth(entry.boundingWidth / r);
    page->SetHeight(entry.boundingHeight / r);
    int32_t stride = 0;
    uint8_t* rows = nullptr;
    if (page->Lock(0, &rows, &stride) != nullptr) {
        const int32_t left = entry.targetX / r, top = entry.targetY / r;
        const int32_t columns = std::min<int32_t>(entry.sourceWidth, page->GetWidth() - left);
        for (int32_t y = 0; y < entry.sourceHeight && top + y < page->GetHeight() && left >= 0 && top >= 0 && columns > 0; ++y) {
            std::memcpy(rows + int64_t(top + y) * stride + int64_t(left) * 4, pixels + int64_t(y) * entry.sourceWidth, size_t(columns) * 4);
        }
        page->Unlock(rows);
    }
    MemoryManager_Free(pixels);
    auto* frame = new CBitmap32();
    frame->InitFrom32Bit(page.get(), false, false);
    return frame;
}

}  // namespace

void CSprite::CopyFrom(const CSprite& source)
{
    if (source.kind != SpriteKind_Bitmap) return;
    Free();
    width = source.width, height = source.height;
    bbox = source.bbox;
    transparent = source.transparent, smooth = source.smooth, preload = source.preload;
    bboxMode = source.bboxMode;
    precise = source.precise;
    originX = source.originX, originY = source.originY;
    frameCount = source.frameCount;
    radius = source.radius;
    if (!source.ownsEntries && source.entries != nullptr) {
        entryCount = source.entryCount;
        entries = new TexturePageEntry*[size_t(entryCount)];
        std::copy_n(source.entries, entryCount, entries);
    }
    bitmapCount = source.bitmapCount;
    bitmaps = bitmapCount > 0 ? new CBitmap32*[size_t(bitmapCount)] : nullptr;
    for (int32_t i = 0; i < bitmapCount; ++i) {
        bitmaps[i] = new CBitmap32();
        bitmaps[i]->InitCopy(*source.bitmaps[i]);
    }
    CreateTextures();
    if (source.entries == nullptr || source.ownsEntries) CreateTexturePageEntries();
    BuildMasks();
    if (source.nineSlice != nullptr) {
        auto* settings = new CNineSliceData();
        settings->CopySettings(*source.nineSlice);
        SetNineSlice(settings);
    }
}

bool CSprite::BitmapsFromTexturePages()
{
    if (kind != SpriteKind_Bitmap || entries == nullptr) return false;
    for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
    delete[] bitmaps;
    bitmapCount = 0;
    bitmaps = frameCount > 0 ? new CBitmap32*[size_t(frameCount)]() : nullptr;
    for (int32_t i = 0; i < frameCount; ++i) {
        CBitmap32* frame = i >= entryCount || entries[i] == nullptr ? nullptr : FrameFromEntry(*entries[i]);
        if (frame == nullptr) return false;
        bitmaps[i] = frame;
        bitmapCount = i + 1;
    }
    return true;
}
