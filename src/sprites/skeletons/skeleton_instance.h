// CSkeletonInstance: a posed skeleton made from a skeleton record's data, owned by the instance
// that shows the skeletal sprite (or made for one draw or query). It holds the animation state
// with its tracks and mixes, the bounds of the last pose, and the frame of the last pose, and it
// poses itself from an instance's frame, position, scales and angle (UpdatePose).
// Invariant: keyed events reported while the state is applied are queued and delivered only once
// the apply has returned, so an event's code may change the animation or the instance's sprite;
// the instance's record is kept alive by the caller until UpdatePose returns.
#pragma once

#include "sprites/skeleton_kit/kit_animation.h"
#include "sprites/skeleton_kit/kit_bounds.h"
#include "sprites/table/sprite_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInstance;
class CSkeletonSkin;
class CSkeletonSprite;

// A region attachment made at run time from a texture rectangle, with the one-page atlas that
// binds it. The texture id is borrowed from a sprite: after that sprite is deleted the id may name
// another texture, and an id that names none draws nothing.
struct SkeletonCustomAttachment {
    skel::RegionAttachment* attachment = nullptr;  // one reference
    skel::Atlas* atlas = nullptr;
};

// The texture rectangle and placement of a custom attachment.
struct SkeletonAttachmentSpec {
    std::string pageName;
    int32_t texture = -1;
    float width = 0, height = 0;
    float uL = 0, vT = 0, uR = 0, vB = 0;
    float x = 0, y = 0, xScale = 1, yScale = 1, rotation = 0;
    skel::Color colour;
};

class CSkeletonInstance {
public:
    CSkeletonInstance() = default;
    explicit CSkeletonInstance(const CSkeletonSprite* record);
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    virtual ~CSkeletonInstance();

    bool InitFromData(const skel::SkeletonData* skeletonData);
    // Makes this new record a copy of `source`: its data, every track's own animation, skin,
    // slot attachments, mixes and pose; the copy poses again at its next UpdatePose.
    void CopyFrom(const CSkeletonInstance& source);

    // True when the new animation mixes in from the previous one.
    bool SetAnimation(const char* name, bool loop, CInstance* instance);
    bool SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance);
    void SetMix(const char* from, const char* to, float seconds);
    void ClearTrack(int32_t track);
    bool IsTrackFinished(int32_t track) const;
    bool IsTrackLooping(int32_t track) const;
    std::string GetTrackAnimationName(int32_t track) const;
    float GetAnimationFrames(const CSprite* sprite, int32_t track) const;
    float GetTrackFrame(int32_t track) const;
    void SetTrackFrame(int32_t track, float frame);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrameCount(const char* name) const;
    // The frames at which the event fires in the animation; empty with a warning when none.
    std::vector<float> GetEventFrames(const char* animation, const char* event) const;
    // Sets the skin by name (null: the data's default skin), releasing a held skin object.
    void SetSkinByName(const char* name);
    std::string GetSkinName() const;

    // Skins, attachments, bones and slots (skeleton_parts.cpp).
    // A new skin object combining the named skins of the data.
    CSkeletonSkin* CreateSkin(const char* name, const std::vector<std::string>& skins);
    // Applies and holds the skin object.
    void SetSkin(CSkeletonSkin* skin);
    // False after the script error of a duplicate name without `replace`.
    bool AddAttachment(const char* name, const SkeletonAttachmentSpec& spec, bool replace);
    void AddSpriteAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y, float xScale,
        float yScale, float rotation, uint32_t colour, float alpha, bool replace);
    bool RemoveAttachment(const char* name);
    void ReplaceSlotAttachments(const skel::Attachment* old, skel::Attachment* replacement);
    // Whether a skin of the data (unless custom only) or a custom attachment has the name; a null
    // slot name looks under every slot.
    bool FindAttachment(const char* slot, const char* name, bool customOnly) const;
    void SetSlotAttachment(const char* slot, const char* name, bool customOnly);
    std::string GetSlotAttachment(const char* slot) const;
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);
    // 0xFF000000 | blue << 16 | green << 8 | red; -1 for a missing slot.
    int64_t GetSlotColour(const char* slot) const;
    float GetSlotAlpha(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    // Appends one slot-entry ds_map per slot of the posed skeleton.
    void ListSlotStates(int32_t list) const;

    void UpdatePose(float frame, float x, float y, float xScale, float yScale, float angle, CInstance* instance, const CSprite* sprite);

    // Poses the skeleton and answers its bounds' box; false without bounds from a pose before.
    bool GetBoundingBox(SpriteBox& box, float frame, float x, float y, float xScale, float yScale, float angle);
    bool CollidePoint(float frame, float x, float y, float xScale, float yScale, float angle, float px, float py);
    bool CollideRectangle(float frame, float x, float y, float xScale, float yScale, float angle, const SpriteBox& rectangle);
    bool CollideEllipse(float frame, float x, float y, float xScale, float yScale, float angle, const SpriteBox& rectangle);
    bool CollideLine(float frame, float x, float y, float xScale, float yScale, float angle, float x1, float y1, float x2, float y2);
    // The box of the bounding polygons at the skeleton's stored placement; false without any.
    bool GetMinMax(float& minX, float& minY, float& maxX, float& maxY);
    // Polygon `index` of that placement: its attachment's name and points (x, y pairs).
    bool GetBounds(int32_t index, std::string& name, std::vector<float>& points);
    // The polygons of the current world transform.
    int32_t GetBoundsCount();
    // Against another posed skeleton, both at their last poses.
    bool CollideSkeleton(const CSkeletonInstance& other) const;
    bool CollideSpriteMask(const CSprite* other, int32_t frame, float x, float y, float xScale, float yScale, float angle) const;

    // The frame rate that turns seconds into frames (the sprite's own speed when it sets one).
    static float FrameRate(const CSprite* sprite);
    // The rate GetAnimationFrames counts an animation of the sprite in.
    static float AnimationRate(const CSprite* sprite);

    float lastFrame = 0;
    int32_t lastDirection = 0;
    bool drawCollision = false;
    bool dirty = false;
    float lastAngle = 0;
    const CSkeletonSprite* record = nullptr;
    const skel::SkeletonData* data = nullptr;
    std::unique_ptr<skel::Skeleton> skeleton;
    std::unique_ptr<skel::SkeletonBounds> bounds;
    std::unique_ptr<skel::AnimationStateData> stateData;
    std::unique_ptr<skel::AnimationState> state;
    const skel::Animation* currentAnimation = nullptr;
    CSkeletonSkin* heldSkin = nullptr;
    std::vector<SkeletonCustomAttachment> customAttachments;
    int32_t holds = 0;      // poses and draws running on this record
    bool orphaned = false;  // disposed while held: the last release frees it
    void Hold() { ++holds; }
    // Frees an orphaned record once nothing holds it; the record must not be used afterwards then.
    static void Release(CSkeletonInstance* instance);

private:
    void ReleaseHeldSkin();
    void ApplyState();
    // Poses, keeping the record alive through the pose; false when the pose's events disposed
    // it (it is freed then and must not be used).
    bool PoseHeld(float frame, float x, float y, float xScale, float yScale, float angle, const CSprite* sprite);
    bool PosedBounds(float frame, float x, float y, float xScale, float yScale, float angle);
    bool TrackEntryOf(int32_t track, const skel::TrackEntry** entry) const;
};

// Frees the record, or, while a pose or draw holds it, leaves it to the holder's release.
void SkeletonInstance_Dispose(CSkeletonInstance* instance);
