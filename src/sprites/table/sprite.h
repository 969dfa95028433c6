// CSprite: one sprite asset, an ordered list of frames of one size with an origin, a collision box
// and masks, a playback speed and a kind (0 bitmap, 1 vector, 2 skeleton). Sprites of the game
// data point into the data image (entries, data masks) and own nothing of it; sprites made at run
// time own their bitmaps, textures and entries. Drawing, collision and the table read the fields
// directly. Main thread only.
// Invariant: a sprite owns its array of `entryCount` entry pointers; `ownsEntries` decides whether
// it owns the entries too. It never frees what it borrows from the data image or from the sprite
// it was copied from, and a borrowed entry lives as long as the data image.
#pragma once

#include "core/data_image/data_image_reader.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/textured_quads.h"

#include <cstdint>
#include <vector>

class CBitmap32;
class CInstance;
class IBitmap;
class IBitmapLoader;
class TBitmap;
class CSequence;
class CSkeletonSprite;
class CNineSliceData;
class Sprite_GCProxy;
struct VectorItem;
struct VectorTimeline;
struct VectorFault;
struct VectorMaskRuns;
struct VectorPlacement;
struct VectorDrawPass;
class VectorCursor;
struct Matrix;

constexpr int32_t SpriteKind_Bitmap = 0;
constexpr int32_t SpriteKind_Vector = 1;
constexpr int32_t SpriteKind_Skeletal = 2;
// The frame count of a skeleton sprite: its frames come from its animations.
constexpr int32_t SpriteSkeletonFrameCount = 0x7FFFFFFF;

// The most a sprite holds, however its frames come (cut from an image, added, merged or
// duplicated): as many frames as the widest image has columns, and as many pixels in all its
// frames as the largest image. The strip cut from an image stays within it by its size; the
// editors refuse, with a script error and the sprite unchanged, what would pass it.
constexpr int32_t SpriteMaxFrames = kImageMaxSide;
constexpr int64_t SpriteMaxPixels = int64_t(kImageMaxSide) * kImageMaxSide;
// True when `frames` frames of width x height stay within both.
bool Sprite_FramesFit(int64_t frames, int64_t width, int64_t height);
// The script error of a builtin that would pass the bound.
void Sprite_RefuseFrames(const char* builtin, int64_t frames, int64_t width, int64_t height);

constexpr int32_t SpriteBBoxMode_Automatic = 0;
constexpr int32_t SpriteBBoxMode_FullImage = 1;
constexpr int32_t SpriteBBoxMode_Manual = 2;

struct SpriteMask {
    int32_t size;
    uint8_t* bits;
};

struct SpriteBox {
    float left, top, right, bottom;
};

// What a frame draws from: the entry when the sprite has entries, else the texture id (-1: none).
struct SpriteFrameTexture {
    TexturePageEntry* entry;
    int32_t textureId;
};

class CSprite {
public:
    CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;
    virtual ~CSprite();

    // Life cycle (sprite.cpp).
    void Free();
    void FreeMasks();
    void FreeTextures();
    void FreeEntries();
    void CreateTextures();
    void CreateTexturePageEntries();
    SpriteFrameTexture GetFrameTexture(int32_t frame) const;
    // A new copy of the frame's bitmap, or null outside the frames or without bitmaps.
    TBitmap* GetFrameBitmap(int32_t frame) const;
    SpriteBox GetFrameContentBounds(int32_t frame) const;
    void ComputeRadius();
    // Holds the settings (null: none) through the sprite's collector proxy; settings let go of are
    // left to the collector, since a script may still hold them.
    void SetNineSlice(CNineSliceData* settings);

    // The SPRT record at `record` (sprite_record.cpp). Fails the load through the reader on bad data.
    void LoadFromRecord(const DataImageReader& reader, uint32_t record, uint32_t index);

    // Frames from image files and pixels (sprite_images.cpp): the file at `path` as it stands,
    // PNG bytes, or width x height 32-bit pixels cut into a strip of `frames` frames.
    // A ".json" skeleton file with its atlas and pages, found through the file sandbox; false
    // (the sprite untouched) when the record cannot be completed.
    bool LoadSkeletonFile(const char* name);
    bool LoadFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t originX,
        int32_t originY, bool strip);
    // An image file's bytes, recognised by their first bytes.
    bool LoadFromImageData(const uint8_t* bytes, uint64_t size, int32_t frames, bool precise, bool removeBackground,
        bool smooth, int32_t originX, int32_t originY, bool strip);
    bool LoadFromPNGData(const uint8_t* bytes, uint32_t size, int32_t frames, bool precise, bool removeBackground,
        bool smooth, int32_t originX, int32_t originY, bool strip);
    bool LoadFromGIFData(const uint8_t* bytes, uint32_t size, int32_t frames, bool precise, bool removeBackground,
        bool smooth, int32_t originX, int32_t originY, bool strip);
    bool LoadFromJPEGData(const uint8_t* bytes, uint32_t size, int32_t frames, bool precise, bool removeBackground,
        bool smooth, int32_t originX, int32_t originY, bool strip);
    bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
        bool removeBackground, bool smooth, int32_t originX, int32_t originY, bool strip);
    void LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frames, bool strip);

    // Editing (sprite_editing.cpp). A sprite of the data file has no bitmaps: Merge and
    // SetAlphaFromSprite refuse it, with a script error, until it is duplicated. AddFrameFromBitmap
    // and Merge refuse frames past the sprite bound the same way. A sprite may be merged into
    // itself: it gains the frames it had once.
    void InitFromBitmap(IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t originX,
        int32_t originY, bool strip);
    void AddFrameFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool strip);
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);

    // Copies (sprite_copy.cpp).
    void CopyFrom(const CSprite& source);
    bool BitmapsFromTexturePages();

    // Bounding box and masks (sprite_masks.cpp).
    const uint8_t* GetFrameMask(int32_t frame) const;
    // True when the mask is absent or its bit (x, y) is set; the caller keeps (x, y) in the frame.
    bool MaskBitSet(int32_t x, int32_t y, const uint8_t* mask) const;
    // The number of collision masks instances go by: the runtime masks once built, else the data masks.
    int32_t CollisionMaskCount() const;
    void ComputeBoundingBox();
    void SetBBoxMode(int32_t mode);
    void SetManualBBox(float left, float top, float right, float bottom);
    void BuildMasks();
    bool NineSliceEnabled() const;
    // The box relative to the drawing position for the given scales: nine-slice mapped when
    // enabled, mirrored by negative scales, ordered; `pixelRounded` (the collision-compatibility
    // option) counts the box's last row and column as outside it.
    void GetScaledBBox(SpriteBox& out, float xscale, float yscale, bool pixelRounded) const;
    void SetCollisionMask(bool separate, int32_t mode, float left, float top, float right, float bottom, int32_t kind,
        uint32_t tolerance);

    // Per-pixel tests of a placed sprite (sprite_collision.cpp).
    bool CollidePoint(int32_t frame, int32_t x, int32_t y, float xs, float ys, float angle, int32_t px, int32_t py) const;
    bool CollideRectangle(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle,
        const SpriteBox& rectangle) const;
    bool CollideEllipse(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle,
        const SpriteBox& rectangle) const;
    bool CollideLine(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle, int32_t x1,
        int32_t y1, int32_t x2, int32_t y2) const;
    bool CollideSprite(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle,
        const CSprite* other, int32_t otherFrame, const SpriteBox& otherBox, float otherX, float otherY, float otherXs,
        float otherYs, float otherAngle) const;
    bool CollideSpriteCompat(int32_t frame, const SpriteBox& box, float x, float y, float xs, float ys, float angle,
        const CSprite* other, int32_t otherFrame, const SpriteBox& otherBox, float otherX, float otherY, float otherXs,
        float otherYs, float otherAngle) const;

    // Drawing (sprite_draw.cpp).
    void Draw(double subimage, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
    void DrawSimple(double subimage, float x, float y);
    // An instance without a draw event: its position, image_index (truncated) and, for the full
    // form, its scales, angle, blend colour and alpha.
    void DrawInstance(CInstance* instance);
    void DrawInstanceSimple(CInstance* instance);
    void DrawStretched(int32_t subimage, float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawPart(int32_t subimage, float left, float top, float width, float height, float x, float y, float xScale,
        float yScale, uint32_t colour, float alpha);
    void DrawGeneral(int32_t subimage, float left, float top, float width, float height, float x, float y, float xScale,
        float yScale, float angle, const uint32_t colours[4], float alpha);
    void DrawTiled(int32_t subimage, float x, float y, float xScale, float yScale, bool tileX, bool tileY, float left,
        float top, float width, float height, uint32_t colour, float alpha);
    void DrawPos(int32_t subimage, const float corners[8], uint32_t colour, float alpha);

    // Vector sprites (sprites/vectors/). The payload as it follows the SPRT wrapper, or a whole
    // ".kws" file; false (with the fault when asked, nothing kept) when it is absent or damaged.
    bool LoadVectorData(const uint8_t* payload, uint32_t size, int32_t originX, int32_t originY,
        VectorFault* fault = nullptr);
    // A ".kws" file's bytes: the payload, from outside the data file; the sprite becomes a vector sprite.
    bool LoadVectorFile(const uint8_t* bytes, uint64_t size, int32_t originX, int32_t originY);
    void FreeVectorData();
    void DrawVector(int32_t frame, float originX, float originY, float x, float y, float xScale, float yScale,
        float angle, uint32_t colour, float alpha);
    void DrawVectorTiled(int32_t frame, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
        float left, float top, float width, float height, uint32_t colour, float alpha);

    int32_t maskCount = 0;
    SpriteMask* masks = nullptr;  // valid only while masksBuilt
    int32_t bitmapCount = 0;
    CBitmap32** bitmaps = nullptr;
    int32_t textureCount = 0;
    int32_t* textureIds = nullptr;  // -1: a freed slot
    TexturePageEntry** entries = nullptr;  // one per frame (per page of a skeleton); an entry may be null
    int32_t entryCount = 0;
    const uint8_t* dataMasks = nullptr;    // the first mask inside the data image
    const char* name = nullptr;            // the table's block; not owned
    CSequence* sequence = nullptr;
    std::vector<VectorItem>* vectorItems = nullptr;  // vector sprites: the item table
    VectorTimeline* vectorTimeline = nullptr;
    CNineSliceData* nineSlice = nullptr;
    CSkeletonSprite* skeleton = nullptr;  // skeleton sprites: the record, complete or not; owned
    std::vector<PageQuad> pageQuads;  // a bitmap sprite's drawn frames: each one's entry in floats
    Sprite_GCProxy* gcProxy = nullptr;  // while it holds settings: the root that keeps them
    int32_t bboxMode = SpriteBBoxMode_Automatic;
    SpriteBox bbox{};
    int32_t frameCount = 0;
    int32_t width = 1;
    int32_t height = 1;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t radius = 0;
    int32_t ownedEntryCount = 0;
    int32_t index = 0;
    int32_t dataMaskCount = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;  // 0 frames per second, 1 frames per game frame
    int32_t kind = SpriteKind_Bitmap;
    bool vectorFromData = false;
    bool precise = true;
    bool rotatedRectangle = false;
    bool masksBuilt = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool perFrameMasks = true;
    bool ownsEntries = false;

private:
    // One frame (within the frame count) of a bitmap sprite, nine-slice or plain; false when its
    // texture is missing.
    bool DrawFrame(int32_t frame, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
    bool DrawFrameSimple(int32_t frame, float x, float y);
    // Draw's common case whole: an unturned frame within the frame count, of an entry drawn before,
    // with the profiler off; false, having done nothing, for any other, which DrawAny draws.
    bool DrawCommon(double subimage, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
    void DrawAny(double subimage, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
    void ResetToEmpty();
    // The bitmap array resized to `count` slots, new ones empty.
    void GrowBitmaps(int32_t count);
    void RebuildFromBitmaps();
    // Pixels from a decoder that hands out a new block (ReadGIF, ReadJPEG), as a strip of frames.
    using ImageReader = uint8_t* (*)(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
    bool LoadFromDecoded(ImageReader read, const uint8_t* bytes, uint32_t size, int32_t frames, bool precise,
        bool removeBackground, bool smooth, int32_t originX, int32_t originY, bool strip);
    struct ExtendedHeader {
        uint32_t payload, sequence, nineSlice;  // offsets; 0: no record
    };
    int32_t ReadHead(const DataImageReader& reader, uint32_t record);
    ExtendedHeader ReadExtendedHeader(const DataImageReader& reader, uint32_t record);
    void ReadBitmapPayload(const DataImageReader& reader, uint32_t at, bool countInPayload);
    uint32_t ReadEntries(const DataImageReader& reader, uint32_t at, uint32_t count);
    void ReadSkeletonPayload(const DataImageReader& reader, uint32_t at);
    void ReadVectorPayload(const DataImageReader& reader, uint32_t at);
    void ReadVectorItems(VectorCursor& in);
    void ReadVectorTimeline(VectorCursor& in, std::vector<VectorMaskRuns>& runs, int32_t& maskWidth, int32_t& maskHeight);
    void ApplyVectorLayout(const std::vector<VectorMaskRuns>& runs, int32_t maskWidth, int32_t maskHeight,
        int32_t givenOriginX, int32_t givenOriginY);
    void DrawVectorObject(const VectorPlacement& placement, const Matrix& drawMatrix, VectorDrawPass& pass, bool fringes);
    void DrawVectorShape(const VectorItem& item, const VectorPlacement& placement, VectorDrawPass& pass, bool fringes);
    void ReadSequence(const DataImageReader& reader, uint32_t at);
    void ReadNineSlice(const DataImageReader& reader, uint32_t at);
    int32_t MaskRowBytes() const { return (width + 7) >> 3; }
    bool PixelSet(const uint8_t* mask, int64_t col, int64_t row) const;
    void BuildFrameMask(const SpriteMask* first, SpriteMask& mask, const CBitmap32* bitmap, int32_t kind) const;
    void AutomaticBox(uint32_t tolerance);
};

// The instance on whose behalf a skeleton sprite is drawn or tested, or none; valid during one call.
extern CInstance* SkeletonDrawInstance;

// A frame index wrapped into [0, count), count above 0: -1 is the last frame. Inline, with the
// frame's texture: every sprite drawn asks for it, and the calls cost more than the common frame.
inline int32_t Sprite_WrapFrame(int32_t frame, int32_t count)
{
    // The common frame needs no division.
    if (frame >= 0 && frame < count) return frame;
    const int32_t wrapped = frame % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

inline SpriteFrameTexture CSprite::GetFrameTexture(int32_t frame) const
{
    if (kind == SpriteKind_Vector || frameCount <= 0) return {nullptr, -1};
    const int32_t i = Sprite_WrapFrame(frame, frameCount);
    if (entries != nullptr) return {i < entryCount ? entries[i] : nullptr, -1};
    return {nullptr, i < textureCount ? textureIds[i] : -1};
}

// Wraps image indices and animation positions into [0, b); a unchanged when b <= 0.
float FmodPositive(float a, float b);
