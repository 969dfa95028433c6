// CNineSliceData: a sprite's nine-slice settings, a script object of class "NineSlice" with the
// four insets, the enabled flag and the tile modes of the edges and centre; and Sprite_GCProxy,
// through which the collector sees the settings a sprite holds. Until the nine-slice renderer is
// built a nine-slice sprite draws its frame as one stretched quad, so nothing vanishes. Main
// thread only.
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

class CNineSliceData : public KWObjectBase {
public:
    CNineSliceData();
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    // The insets, flag and modes of `other`; the geometry is built again at the next draw.
    void CopySettings(const CNineSliceData& other);

    // Draws frame `frame` of `sprite` over width x height at (x, y), angle in degrees; false when
    // the frame's texture is missing. Without `ignoreOrigin` the sprite's origin, scaled with the
    // frame, lands on (x, y).
    bool Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
        const CSprite* sprite, bool ignoreOrigin) const;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool enabled = false;
    int32_t tileModes[NineSliceTileModes] = {};  // left, top, right and bottom edges, centre
    // Set by every change of an inset or mode: the tiled geometry of the last draw is stale.
    bool geometryDirty = true;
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
