// The sprite's life cycle, its runtime textures and entries, and its frame queries.
#include "sprites/table/sprite.h"

#include "core/gc/garbage_collector.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_reference.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite_instances.h"
#include "sprites/table/sprite_sequence.h"
#include "sprites/vectors/vector_data.h"

#include <cmath>

namespace {

// The distance from the origin to a corner, rounded up. Squared as doubles: an origin and a size
// from the file can lie 2^32 apart, whose square no 64-bit integer holds.
float CornerDistance(int64_t dx, int64_t dy)
{
    // The ceiling keeps a whole-number radius from falling short of the corner: offsets (3, 4)
    // give 5, offsets (1, 1) give 1.41 and so 2.
    return std::ceil(std::sqrt(float(double(dx) * double(dx) + double(dy) * double(dy))));
}

}  // namespace

CSprite::~CSprite() { Free(); }

// The helpers and loops below read `kind`, `bitmapCount` and `textureCount`, which ResetToEmpty
// clears, so the reset has to stay last; clearing them earlier would skip the releases.
void CSprite::Free()
{
    if (kind == SpriteKind_Vector) FreeVectorData();
    // Instances may still pose from the record's data, and a draw may be running on it.
    if (skeleton != nullptr) Sprite_ForgetSkeletons(skeleton);
    SkeletonSprite_Dispose(skeleton);
    skeleton = nullptr;
    FreeEntries();
    for (int32_t i = 0; i < bitmapCount; ++i) delete bitmaps[i];
    delete[] bitmaps;
    bitmaps = nullptr;
    if (sequence != nullptr) SpriteSequence_Release(sequence);
    sequence = nullptr;
    SetNineSlice(nullptr);
    // Goes before the id array is deleted, because it walks the ids in it.
    FreeTextures();
    delete[] textureIds;
    textureIds = nullptr;
    FreeMasks();
    ResetToEmpty();
}

// Playback speed and type, per-frame masks, data masks and the vector-from-data flag stay.
void CSprite::ResetToEmpty()
{
    bitmapCount = textureCount = frameCount = 0;
    bbox = {};
    width = height = 1;
    originX = originY = 0;
    transparent = preload = precise = true;
    smooth = false;
    bboxMode = SpriteBBoxMode_Automatic;
    name = nullptr;
    index = 0;
    kind = SpriteKind_Bitmap;
}

void CSprite::FreeEntries()
{
    // Borrowed entries fail the `ownsEntries` test, so only the pointer array goes. Owned ones are
    // forgotten while still alive, undoing the registration made in CreateTexturePageEntries.
    for (int32_t i = 0; ownsEntries && i < ownedEntryCount; ++i) {
        TexturePageEntry_Forget(entries[i]);
        delete entries[i];
    }
    delete[] entries;
    entries = nullptr;
    entryCount = ownedEntryCount = 0;
    ownsEntries = false;
}

void CSprite::FreeMasks()
{
    if (!masksBuilt) return;
    for (int32_t i = 0; i < maskCount; ++i) delete[] masks[i].bits;
    delete[] masks;
    masks = nullptr;
    maskCount = 0;
    masksBuilt = false;
}

void CSprite::FreeTextures()
{
    for (int32_t i = 0; i < textureCount; ++i) {
        // Freed slots hold -1 and the array itself stays, so a repeated call frees no texture
        // twice.
        if (textureIds[i] < 0) continue;
        GR_Texture_Free(textureIds[i]);
        textureIds[i] = -1;
    }
}

void CSprite::CreateTextures()
{
    // Runs while `textureCount` still describes the old array; the count and the array are
    // replaced below.
    FreeTextures();
    if (entries != nullptr && !ownsEntries) return;
    delete[] textureIds;
    // One slot per frame, not per bitmap: a frame without a bitmap gets -1, which GetFrameTexture
    // reports as no texture.
    textureIds = frameCount > 0 ? new int32_t[size_t(frameCount)] : nullptr;
    textureCount = frameCount;
    for (int32_t i = 0; i < frameCount; ++i) {
        textureIds[i] = i < bitmapCount ? GR_Texture_CreateFromBitmap32(bitmaps[i]) : -1;
        if (preload && textureIds[i] >= 0) GR_Texture_Preload(textureIds[i]);
    }
}

// Run it after CreateTextures, since each entry copies its frame's texture id. From then on
// GetFrameTexture answers with the entries and no longer with the ids.
void CSprite::CreateTexturePageEntries()
{
    if (entries != nullptr && !ownsEntries) return;
    FreeEntries();
    entries = bitmapCount > 0 ? new TexturePageEntry*[size_t(bitmapCount)] : nullptr;
    entryCount = bitmapCount;
    for (int32_t i = 0; i < bitmapCount; ++i) {
        const auto w = int16_t(bitmaps[i]->GetWidth());
        const auto h = int16_t(bitmaps[i]->GetHeight());
        const int32_t id = i < textureCount ? textureIds[i] : -1;
        // The entry covers the whole bitmap: offsets zero, every size w by h. A missing texture's
        // -1 is still -1 after the narrowing.
        entries[i] = new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(id & 0xFFFF)};
        TexturePageEntry_Register(entries[i]);
    }
    ownsEntries = true;
    ownedEntryCount = bitmapCount;
}

TBitmap* CSprite::GetFrameBitmap(int32_t frame) const
{
    if (kind != SpriteKind_Bitmap || frame < 0 || frame >= bitmapCount) return nullptr;
    return bitmaps[frame]->ToTBitmap();
}

SpriteBox CSprite::GetFrameContentBounds(int32_t frame) const
{
    // Unlike GetFrameTexture, this does not wrap the index: a frame out of range gives an all-zero
    // box.
    if (frame < 0 || frame >= frameCount) return {};
    if (kind == SpriteKind_Vector) {
        if (vectorTimeline == nullptr || frame >= vectorTimeline->frameCount) return {};
        const VectorFrame& bounds = vectorTimeline->frames[size_t(frame)];
        return {bounds.xMin, bounds.yMin, bounds.xMax, bounds.yMax};
    }
    // Entries win over bitmaps. A target of (4, 2) with a 10 x 20 source gives the box 4, 2, 14,
    // 22. Entries made at run time give the full bitmap, so the opaque bounds below serve only
    // sprites without entries.
    if (entries != nullptr) {
        const TexturePageEntry* entry = frame < entryCount ? entries[frame] : nullptr;
        if (entry == nullptr) return {};
        const float left = entry->targetX, top = entry->targetY;
        return {left, top, left + float(entry->sourceWidth), top + float(entry->sourceHeight)};
    }
    if (frame >= bitmapCount) return {};
    const OpaqueBounds bounds = bitmaps[frame]->GetOpaqueBounds();
    return {bounds.left, bounds.top, bounds.right, bounds.bottom};
}

void CSprite::ComputeRadius()
{
    // Widened to 64 bits so that `w - ox` cannot overflow. A 32 x 32 sprite with origin (0, 0) has
    // its farthest corner at 45.25, so radius 46.
    const int64_t w = width, h = height, ox = originX, oy = originY;
    const float largest = std::fmax(std::fmax(CornerDistance(ox, oy), CornerDistance(w - ox, oy)),
        std::fmax(CornerDistance(ox, h - oy), CornerDistance(w - ox, h - oy)));
    // As a float the limit rounds up to 2^31, so every value that passes the test fits an int32_t.
    radius = largest >= 2147483647.0f ? 2147483647 : int32_t(largest);
}

void CSprite::SetNineSlice(CNineSliceData* settings)
{
    nineSlice = settings;
    if (settings != nullptr) {
        // One proxy serves the sprite for as long as it holds settings; replacing them reuses it
        // and only tells the collector of the new reference.
        if (gcProxy == nullptr) gcProxy = new Sprite_GCProxy(this);
        GcWriteBarrier(gcProxy, settings);
    } else if (gcProxy != nullptr) {
        // The proxy was built with a pointer to this sprite, so it is detached before the sprite
        // drops it.
        gcProxy->Detach();
        gcProxy = nullptr;
    }
}

float FmodPositive(float a, float b)
{
    // A zero divisor would make fmod return NaN.
    if (b <= 0) return a;
    // The inner fmod keeps the sign of `a`, adding `b` lifts it above zero, and the outer one
    // brings it back under `b`: with b = 4, -1 goes to 3 and stays 3, while 5 goes to 1, then 5,
    // then 1.
    return std::fmod(std::fmod(a, b) + b, b);
}
