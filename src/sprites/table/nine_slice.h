// CNineSliceData: a sprite's nine-slice settings, a script object of class "NineSlice" with the
// four insets, the enabled flag and the tile modes of the edges and centre, with the geometry
// cache of its tiled drawing; and Sprite_GCProxy, through which the collector sees the settings a
// sprite holds. Main thread only.
// Invariant: a sprite holding settings has a rooted proxy that marks them, so the collector frees
// settings only once no sprite and no script holds them.
#pragma once

#include "core/objects/kw_object_base.h"

#include <cstdint>

class CSprite;

constexpr int32_t ObjectKind_NineSlice = 20;
constexpr uint32_t NineSliceTileModes = 5;

enum NineSliceTileMode : int32_t {
    NineSliceTile_Stretch = 0,
    NineSliceTile_Repeat = 1,
    NineSliceTile_Mirror = 2,
    NineSliceTile_Single = 3,
    NineSliceTile_Hidden = 4,
};

struct NineSlicePoint {
    float x, y;
};

// The triangles of the last tiled draw, relative to the frame's top-left corner with the draw
// size's signs applied, and the key they were built for; a tiled draw of another key, or after a
// change of the settings, builds them again.
struct NineSliceCache {
    bool dirty = true;
    float targetWidth = 0, targetHeight = 0;  // signs kept
    int32_t spriteIndex = -1;
    int32_t frame = -1;
    float originX = 0, originY = 0;  // the sprite's origin scaled to the target, signs applied
    int32_t capacity = 0;
    int32_t count = 0;  // vertices, six a quad
    NineSlicePoint* positions = nullptr;
    NineSlicePoint* textureCoordinates = nullptr;
};

class CNineSliceData : public KWObjectBase {
public:
    CNineSliceData();
    ~CNineSliceData() override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    // The insets, flag and modes of `other`; the geometry is built again at the next draw.
    void CopySettings(const CNineSliceData& other);

    // Draws frame `frame` of `sprite` over width x height at (x, y), angle in degrees, its corners
    // at their own size and its edges and centre as the tile modes say; false when the frame's
    // texture is missing. A negative size mirrors. Without `ignoreOrigin` the sprite's origin,
    // scaled with the frame, lands on (x, y).
    bool Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
        const CSprite* sprite, bool ignoreOrigin);
    void BuildTiledCache(float width, float height, int32_t frame, const CSprite* sprite);
    bool DrawCached(float x, float y, float angle, uint32_t colour, float alpha, const CSprite* sprite,
        bool ignoreOrigin) const;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool enabled = false;
    int32_t tileModes[NineSliceTileModes] = {};  // left, top, right and bottom edges, centre
    NineSliceCache cache;
};

class Sprite_GCProxy : public KWObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* owner);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    // The sprite lets go: the proxy is no longer a root and the collector frees it.
    void Detach();

    CSprite* sprite;
};
