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
class CSkeletonSprite;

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
    // Sets the skin by name (null: the data's default skin).
    void SetSkinByName(const char* name);
    std::string GetSkinName() const;

    void UpdatePose(float frame, float x, float y, float xScale, float yScale, float angle, CInstance* instance, const CSprite* sprite);

    // Poses the skeleton and answers its bounds' box; false without bounds from a pose before.
    bool GetBoundingBox(SpriteBox& box, float frame, float x, float y, float xScale, float yScale, float angle);
    bool CollidePoint(float frame, float x, float y, float xScale, float yScale, float angle, float px, float py);
    bool CollideRectangle(float frame, float x, float y, float xScale, float yScale, float angle, const SpriteBox& rectangle);
    bool CollideEllipse(float frame, float x, float y, float xScale, float yScale, float angle, const SpriteBox& rectangle);
    bool CollideLine(float frame, float x, float y, float xScale, float yScale, float angle, float x1, float y1, float x2, float y2);
    // Against another posed skeleton, both at their last poses.
    bool CollideSkeleton(const CSkeletonInstance& other) const;
    bool CollideSpriteMask(const CSprite* other, int32_t frame, float x, float y, float xScale, float yScale, float angle) const;

    // The frame rate that turns seconds into frames (the sprite's own speed when it sets one).
    static float FrameRate(const CSprite* sprite);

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
    int32_t holds = 0;      // poses and draws running on this record
    bool orphaned = false;  // disposed while held: the last release frees it
    void Hold() { ++holds; }
    // Frees an orphaned record once nothing holds it; the record must not be used afterwards then.
    static void Release(CSkeletonInstance* instance);

private:
    void ApplyState();
    bool PosedBounds(float frame, float x, float y, float xScale, float yScale, float angle);
    bool TrackEntryOf(int32_t track, const skel::TrackEntry** entry) const;
};

// Frees the record, or, while a pose or draw holds it, leaves it to the holder's release.
void SkeletonInstance_Dispose(CSkeletonInstance* instance);
