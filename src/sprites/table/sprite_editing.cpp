// Sprite editing: a sprite made from one bitmap, frames appended from a bitmap or from another
// sprite, and alpha limited by another sprite's brightness; each followed by the rebuild of what
// the frames' bitmaps decide (textures, owned entries, and, where the frames change, the box and
// the masks).
#include "core/errors/script_error.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "sprites/table/sprite.h"

#include <algorithm>

namespace {

CBitmap32* Converted(IBitmap* bitmap, bool removeBackground, bool smooth, bool strip)
{
    auto* frame = new CBitmap32();
    if (strip) frame->InitFrom32Bit(bitmap, removeBackground, smooth);
    else frame->InitFromBitmap(bitmap, removeBackground, smooth);
    return frame;
}

}  // namespace

void CSprite::GrowBitmaps(int32_t count)
{
    auto* grown = new CBitmap32*[size_t(count)]();
    std::copy_n(bitmaps, std::min(bitmapCount, count), grown);
    delete[] bitmaps;
    bitmaps = grown;
    bitmapCount = count;
}

void CSprite::RebuildFromBitmaps()
{
    // Frames that had no bitmap of their own (a sprite of the data file gaining a frame) become
    // blank ones, rather than empty slots that the textures and entries would read through.
    for (int32_t i = 0; i < bitmapCount; ++i) {
        if (bitmaps[i] != nullptr) continue;
        bitmaps[i] = new CBitmap32();
        bitmaps[i]->InitFilled(width, height, 0);
    }
    CreateTextures();
    CreateTexturePageEntries();
    ComputeBoundingBox();
    BuildMasks();
}

void CSprite::InitFromBitmap(IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
    int32_t originX, int32_t originY, bool strip)
{
    // The table's name and index stay: the sprite keeps its place, and caches keyed by the index
    // keep telling sprites apart.
    const char* keptName = name;
    const int32_t keptIndex = index;
    Free();
    name = keptName, index = keptIndex;
    frameCount = 1;
    width = bitmap->GetWidth(), height = bitmap->GetHeight();
    bboxMode = SpriteBBoxMode_Automatic;
    this->transparent = transparent, this->smooth = smooth, this->preload = preload, this->precise = precise;
    this->originX = originX, this->originY = originY;
    GrowBitmaps(1);
    bitmaps[0] = Converted(bitmap, transparent, smooth, strip);
    RebuildFromBitmaps();
}

void CSprite::AddFrameFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool strip)
{
    if (frameCount == 0) width = bitmap->GetWidth(), height = bitmap->GetHeight();
    ++frameCount;
    GrowBitmaps(frameCount);
    CBitmap32* frame = Converted(bitmap, removeBackground, smooth, strip);
    bitmaps[frameCount - 1] = frame;
    FreeEntries();
    frame->Resize(width, height);
    RebuildFromBitmaps();
}

void CSprite::Merge(const CSprite& source)
{
    if (frameCount == 0) width = source.width, height = source.height;
    if (bitmapCount == 0) return ScriptError("sprite_merge() requires the destination sprite to have been duplicated");
    if (source.bitmapCount == 0) return ScriptError("sprite_merge() requires the source sprite to have been duplicated");
    const int32_t first = frameCount;
    GrowBitmaps(frameCount + source.frameCount);
    for (int32_t i = 0; i < source.frameCount; ++i) {
        auto* copy = new CBitmap32();
        if (i < source.bitmapCount) copy->InitCopy(*source.bitmaps[i]);
        copy->Resize(width, height);
        bitmaps[first + i] = copy;
    }
    frameCount += source.frameCount;
    RebuildFromBitmaps();
}

void CSprite::SetAlphaFromSprite(const CSprite& source)
{
    if (source.frameCount == 0) return;
    if (entries != nullptr && !ownsEntries) {
        return ScriptError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    }
    if (source.entries != nullptr && !source.ownsEntries) {
        return ScriptError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    }
    for (int32_t i = 0; i < std::min(frameCount, bitmapCount); ++i) {
        const int32_t from = i % source.frameCount;
        if (from < source.bitmapCount) bitmaps[i]->SetAlphaFromBitmap(source.bitmaps[from]);
    }
    CreateTextures();
    CreateTexturePageEntries();
}
