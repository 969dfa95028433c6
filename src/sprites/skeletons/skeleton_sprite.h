// CSkeletonSprite: the skeleton record of a skeletal sprite (kind 2): the kit's atlas, JSON
// reader and skeleton data, shared by every skeleton instance of the sprite, and the page table
// through which the kit's page hook finds each atlas page's texture while a record is built.
// Invariant: the record is complete (IsValid) only when atlas, reader and data all exist; an
// incomplete record draws and answers nothing but keeps the kit's error text. A record disposed
// while a draw or pose holds it (an event's code deleted or replaced its sprite) lives on, drawing
// nothing more, until the last hold is released.
#pragma once

#include "sprites/skeleton_kit/kit_bounds.h"
#include "sprites/skeleton_kit/kit_json.h"

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class CSkeletonInstance;
class CSprite;
struct TexturePageEntry;

// The renderer object of one atlas page: the texture-page entry that holds its image (data
// records), or a texture of its own (file records) or borrowed (custom attachments).
struct SkeletonPageTexture {
    const TexturePageEntry* entry = nullptr;
    int32_t texture = -1;
    bool borrowed = false;
};
// The page's texture id: the entry's when it has one, else its own; -1 for none.
int32_t SkeletonPage_TextureId(const skel::AtlasPage* page);

// One page record of the game data: the page's size and a spare word, and the sprite's entry.
struct SkeletonPageRecord {
    int32_t width = 0, height = 0, spare = 0;
    const TexturePageEntry* entry = nullptr;
};

class CSkeletonSprite {
public:
    CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
    ~CSkeletonSprite();

    // The single-page form (data versions 0 and 1): the page draws from the sprite's entry 0.
    // `texts` are the scrambled JSON text followed by the atlas text; they are unscrambled into
    // copies and the data image is left as read.
    bool InitFromData(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength, int32_t spare, int32_t pageWidth,
        int32_t pageHeight, const CSprite* sprite);
    // The multi-page form (versions 2 and 3): page i has record i and the sprite's entry i.
    bool InitFromDataPages(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
        const std::vector<SkeletonPageRecord>& pages);
    // "<dir>/<base>.json" with "<dir>/<base>.atlas" and the page images beside it, read through
    // the file sandbox (the game's folder first, then the save area).
    bool InitFromFile(const char* path);

    bool IsValid() const { return atlas != nullptr && reader != nullptr && data != nullptr; }
    int32_t GetPageCount() const;
    int32_t GetPageTexture(int32_t n) const;
    bool IsPremultiplied() const { return premultiplied; }
    // Why the record is incomplete: the atlas's or the JSON reader's error text.
    const std::string& ErrorText() const { return error; }

    // Drawing (skeleton_draw.cpp). The slots of a posed skeleton into the vertex batch.
    void DrawSkeleton(const skel::Skeleton& skeleton, uint32_t colour, float alpha);
    // Sprite drawing: the drawing instance's own skeleton when it was made from this record,
    // else a temporary one with the first animation and the default skin.
    void Draw(float frame, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
    void DrawAnimation(const char* animation, const char* skin, float frame, float x, float y, float xScale, float yScale,
        float angle, uint32_t colour, float alpha, CSkeletonInstance* instance);
    // A temporary skeleton posed at `seconds` into the animation (frame 0 without animations).
    void DrawTime(const char* animation, const char* skin, float seconds, float x, float y, float xScale, float yScale,
        float angle, uint32_t colour, float alpha);
    // A temporary copy of the source's skeleton with that animation and skin; slots keep the
    // source's custom attachments and empty slots.
    void DrawFromInstance(const CSkeletonInstance& source, const char* animation, const char* skin, float frame, float x,
        float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
    // The bounds of a temporary skeleton's pose as lines in the draw colour.
    void DrawCollision(const char* animation, float frame, float x, float y, float xScale, float yScale, float angle,
        const CSprite* sprite);
    void DrawBounds(const skel::SkeletonBounds& bounds) const;
    // Clears the ds_list and appends the names of the slots whose attachment outlines hold the
    // point, the topmost first; the instance's own skeleton poses when it has one.
    void FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame, float x, float y,
        float xScale, float yScale, float angle, float px, float py, int32_t list);
    // The frame rate's length in frames of the first animation, for frames given without a
    // drawing instance.
    float FirstAnimationFrames(const CSprite* sprite) const;
    // The whole frames of the first animation as a new skeleton of the record counts them on its
    // track 0 (the sprite's frame count for image_index's wrap); 0 without animations.
    int32_t FirstAnimationFrameCount(const CSprite* sprite) const;

    // Name lists of the data (skeleton_parts.cpp): appended to the ds_list as strings, in data
    // order; ListSlotData appends one new slot-entry ds_map per slot of the setup pose.
    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSlots(int32_t list) const;
    void ListSlotData(int32_t list) const;

    // Draws and poses hold the record; an orphaned record is freed by the last release and must
    // not be used after it.
    int32_t holds = 0;
    bool orphaned = false;
    static void Release(CSkeletonSprite* record);
    // Distinguishes records made at one address: a skin object belongs to one record.
    const uint64_t serial;

    skel::SkeletonJson* reader = nullptr;
    skel::SkeletonData* data = nullptr;
    skel::Atlas* atlas = nullptr;
    skel::SkeletonClipping* clipper = nullptr;
    bool premultiplied = false;

private:
    void Build(const char* jsonText, size_t jsonLength, const char* atlasText, size_t atlasLength, const std::string& directory);
    void Reset();
    std::string error;
};

// Frees the record, or, while a draw or pose holds it, leaves it to the holder's release.
void SkeletonSprite_Dispose(CSkeletonSprite* record);

// Holds a record for a scope.
class SkeletonRecordHold {
public:
    explicit SkeletonRecordHold(CSkeletonSprite* record) : record_(record) { ++record_->holds; }
    ~SkeletonRecordHold() { CSkeletonSprite::Release(record_); }
    SkeletonRecordHold(const SkeletonRecordHold&) = delete;
    SkeletonRecordHold& operator=(const SkeletonRecordHold&) = delete;

private:
    CSkeletonSprite* record_;
};

// The size of the skeleton's attachments in its setup pose with the default skin, else with the
// first skin that shows any region or vertex attachment; false (sizes untouched) when none does.
bool Skeleton_MeasureSize(const skel::SkeletonData& data, int32_t* width, int32_t* height);

// The atlas hooks of records: a page made while building from the data takes the page table's
// record at the cursor; one made from files loads its image file.
void Skeleton_CreatePageTexture(skel::AtlasPage& page, const std::string& path);
void Skeleton_DisposePageTexture(skel::AtlasPage& page);
