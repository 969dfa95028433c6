// Sprite editing: a sprite made from one bitmap, frames appended from a bitmap or from another
// sprite, and alpha limited by another sprite's brightness; each followed by the rebuild of what
// the frames' bitmaps decide (textures, owned entries, and, where the frames change, the box and
// the masks). Frames are only ever appended within the sprite bound (sprite.h).
#include "core/errors/script_error.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "sprites/table/sprite.h"

#include <algorithm>
#include <vector>

namespace {

CBitmap32* Converted(IBitmap* bitmap, bool removeBackground, bool smooth, bool strip)
{
    auto* frame = new CBitmap32();
    if (strip) frame->InitFrom32Bit(bitmap, removeBackground, smooth);
    else frame->InitFromBitmap(bitmap, removeBackground, smooth);
    return frame;
}

}  // namespace

bool Sprite_FramesFit(int64_t frames, int64_t width, int64_t height)
{
    if (frames < 0 || frames > SpriteMaxFrames || width < 0 || height < 0) return false;
    if (frames == 0 || width == 0 || height == 0) return true;
    // Past these the product below could wrap, and no such frame fits anyway.
    if (width > SpriteMaxPixels || height > SpriteMaxPixels) return false;
    return frames <= SpriteMaxPixels / (width * height);
}

void Sprite_RefuseFrames(const char* builtin, int64_t frames, int64_t width, int64_t height)
{
    ScriptError("%s() would give the sprite %lld frames of %lld x %lld pixels; a sprite holds at most %d frames and "
                "%lld pixels",
        builtin, static_cast<long long>(frames), static_cast<long long>(width), static_cast<long long>(height),
        SpriteMaxFrames, static_cast<long long>(SpriteMaxPixels));
}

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
    const int64_t frames = int64_t(frameCount) + 1;
    const int32_t frameWidth = frameCount == 0 ? bitmap->GetWidth() : width;
    const int32_t frameHeight = frameCount == 0 ? bitmap->GetHeight() : height;
    if (!Sprite_FramesFit(frames, frameWidth, frameHeight))
        return Sprite_RefuseFrames("sprite_add_from_surface", frames, frameWidth, frameHeight);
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
    const int64_t frames = int64_t(frameCount) + source.frameCount;
    if (!Sprite_FramesFit(frames, width, height)) return Sprite_RefuseFrames("sprite_merge", frames, width, height);
    // Every copy is made before the array grows, so that a sprite merged into itself gains the
    // frames it had, once, and reads none of those it is gaining. A source frame without a bitmap
    // leaves its slot empty, for the rebuild's blank frame.
    std::vector<CBitmap32*> copies(size_t(source.frameCount), nullptr);
    for (int32_t i = 0; i < std::min(source.frameCount, source.bitmapCount); ++i) {
        if (source.bitmaps[i] == nullptr) continue;
        copies[size_t(i)] = new CBitmap32();
        copies[size_t(i)]->InitCopy(*source.bitmaps[i]);
        copies[size_t(i)]->Resize(width, height);
    }
    const int32_t first = frameCount;
    GrowBitmaps(int32_t(frames));
    std::copy(copies.begin(), copies.end(), bitmaps + first);
    frameCount = int32_t(frames);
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
