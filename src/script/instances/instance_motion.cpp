// Keeping an instance consistent as its motion, drawing fields, sprite, alarms and path change.
#include "core/text/number_truncation.h"
#include "gfx/state/draw_state.h"
#include "motion/paths/path_table.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "sequences/playback/sequence_value.h"
#include "sprites/skeletons/skeleton_instance.h"

#include <cmath>
#include <numbers>

namespace {

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

// Cuts off rounding noise near whole numbers: 2.99996 becomes 3, while 2.9998 stays as it is.
float Snap(float value)
{
    const float nearest = std::nearbyint(value);
    return std::fabs(value - nearest) < 0.0001f ? nearest : value;
}

// Every input ends in 0 to 1 (1.3 gives 1, NaN gives 0), so AdvancePath can test a position for
// exactly 0 or 1.
float Clamp01(float value)
{
    if (std::isnan(value)) return 0;
    return std::fmin(std::fmax(value, 0.0f), 1.0f);
}

bool IsSkeletal(const CSprite* sprite) { return sprite != nullptr && sprite->kind == SpriteKind_Skeletal; }

}  // namespace

// Only marks the box as stale, so several changes in a row don't each recompute it; Serialise, for
// one, does so when it finds the flag set.
void CInstance::MarkMoved()
{
    flags |= InstanceFlag_BoundingBoxDirty;
    CollisionTree_QueueInstance(this);
}

// The motion is held in two forms, speed with direction and hSpeed with vSpeed. Each setter writes
// its own field and rederives the other form; an unchanged value skips that and the collision
// queue.
void CInstance::SetSpeed(float value)
{
    if (value == speed) return;
    speed = value;
    ComputeHVSpeed();
}

void CInstance::SetDirection(float value)
{
    // fmod keeps the sign of its input: 725 gives 5, but -90 stays -90 until the next line makes
    // it 270.
    direction = std::fmod(value, 360.0f);
    if (direction < 0) direction += 360.0f;
    ComputeHVSpeed();
}

void CInstance::SetHSpeed(float value)
{
    if (value == hSpeed) return;
    hSpeed = value;
    ComputeSpeedDirection();
}

void CInstance::SetVSpeed(float value)
{
    if (value == vSpeed) return;
    vSpeed = value;
    ComputeSpeedDirection();
}

// Angles turn anticlockwise while y grows downwards, so the sine is negated: direction 90 with
// speed 4 gives vSpeed -4. Snap turns the tiny cosine left at 90 degrees into hSpeed 0.
void CInstance::ComputeHVSpeed()
{
    hSpeed = Snap(std::cos(Radians(direction)) * speed);
    vSpeed = Snap(-std::sin(Radians(direction)) * speed);
    MarkMoved();
}

// The speed comes out as a length, never negative: -2 at direction 0 turns into 2 at direction 180
// once this runs. Without motion the direction becomes 0.
void CInstance::ComputeSpeedDirection()
{
    float towards;
    if (hSpeed != 0) {
        const float a = std::atan2(vSpeed, hSpeed) * 180.0f / std::numbers::pi_v<float>;
        // atan2 sees y downwards: hSpeed 3 with vSpeed -3 gives -45, so direction 45; with vSpeed
        // 3 it gives 45, so direction 315.
        towards = a <= 0 ? -a : 360.0f - a;
    } else {
        towards = vSpeed > 0 ? 270.0f : vSpeed < 0 ? 90.0f : 0.0f;
    }
    // Snap can round an angle just under 360 up to 360, which fmod folds back to 0.
    direction = std::fmod(Snap(towards), 360.0f);
    speed = Snap(std::sqrt(hSpeed * hSpeed + vSpeed * vSpeed));
    MarkMoved();
}

void CInstance::AddMotion(float towards, float amount)
{
    hSpeed += std::cos(Radians(towards)) * amount;
    vSpeed -= std::sin(Radians(towards)) * amount;
    ComputeSpeedDirection();
}

// Friction works on speed but gravity on hSpeed and vSpeed, so friction must refresh those through
// ComputeHVSpeed before gravity adds to them.
void CInstance::ApplyFrictionGravity()
{
    if (friction != 0) {
        const float next = speed > 0 ? speed - friction : speed + friction;
        // Friction that would carry the speed past zero stops the instance instead of turning it
        // round: speed 1 with friction 3 would give -2, so it becomes 0.
        if ((speed > 0 && next < 0) || (speed < 0 && next > 0)) {
            speed = 0;
            ComputeHVSpeed();
        } else if (speed != 0 && next != speed) {
            speed = next;
            ComputeHVSpeed();
        }
    }
    if (gravity != 0) {
        hSpeed += std::cos(Radians(gravityDirection)) * gravity;
        vSpeed -= std::sin(Radians(gravityDirection)) * gravity;
        ComputeSpeedDirection();
    }
}

// A skeletal sprite's box follows its pose, so even a move to the same place refreshes it.
void CInstance::SetPosition(float newX, float newY)
{
    if (newX == x && newY == y && !IsSkeletal(Sprite_GetByIndex(spriteIndex))) return;
    flags |= InstanceFlag_BoundingBoxDirty;
    x = newX;
    y = newY;
    CollisionTree_QueueInstance(this);
}

void CInstance::SetImageXScale(float value)
{
    if (value == imageXScale) return;
    imageXScale = value;
    UpdateSimpleDrawFlag();
    MarkMoved();
}

void CInstance::SetImageYScale(float value)
{
    if (value == imageYScale) return;
    imageYScale = value;
    UpdateSimpleDrawFlag();
    MarkMoved();
}

void CInstance::SetImageAngle(float value)
{
    if (value == imageAngle) return;
    imageAngle = value;
    UpdateSimpleDrawFlag();
    MarkMoved();
}

// The flag depends on five fields, so code that writes one of them must call this or bring a
// matching flag along, as CopyFrom does by copying flags with the fields.
void CInstance::UpdateSimpleDrawFlag()
{
    const bool simple =
        imageXScale == 1.0f && imageYScale == 1.0f && imageAngle == 0 && imageBlend == 0xFFFFFF && imageAlpha == 1.0f;
    flags = simple ? flags | InstanceFlag_SimpleDraw : flags & ~InstanceFlag_SimpleDraw;
}

void CInstance::SetMaskIndex(int32_t index)
{
    if (index == maskIndex) return;
    flags |= InstanceFlag_BoundingBoxDirty;
    maskIndex = index;
    CollisionTree_QueueInstance(this);
}

void CInstance::SetSpriteIndex(int32_t index)
{
    if (index == spriteIndex) return;
    // Marks the frame count as unknown, so GetImageIndex doesn't rescale the new sprite's index by
    // the old sprite's length.
    skeletonFrameCount = -1.0f;
    spriteIndex = index;
    if (const CSprite* sprite = Sprite_GetByIndex(index)) {
        SkeletonInstance_Dispose(skeletonInstance);
        skeletonInstance = IsSkeletal(sprite) ? new CSkeletonInstance(sprite->skeleton) : nullptr;
        // Index 7.5 is kept for a sprite of 8 frames but goes back to 0 for one of 7.
        if (TruncateToInt32(imageIndex) >= sprite->frameCount) {
            float first = 0;
            if (Sprite_FirstFramesKeyframe(spriteIndex, first)) animationBaseIndex = first;
            imageIndex = 0;
        }
    }
    MarkMoved();
}

CSkeletonInstance* CInstance::GetSkeletonInstance()
{
    const CSprite* sprite = Sprite_GetByIndex(spriteIndex);
    if (skeletonInstance == nullptr && IsSkeletal(sprite)) skeletonInstance = new CSkeletonInstance(sprite->skeleton);
    return skeletonInstance;
}

// Reading can change state: when the frame count differs from the one at the last read, the index
// is rescaled to keep its relative place. Index 5 of 10 frames becomes 10 of 20.
float CInstance::GetImageIndex()
{
    const CSprite* sprite = Sprite_GetByIndex(spriteIndex);
    if (skeletonInstance == nullptr || sprite == nullptr) return imageIndex;
    const float frames =
        IsSkeletal(sprite) ? skeletonInstance->GetAnimationFrames(sprite, 0) : float(sprite->frameCount);
    if (frames > 0 && skeletonFrameCount > 0 && skeletonFrameCount != frames) {
        imageIndex = imageIndex * frames / skeletonFrameCount;
        skeletonInstance->lastFrame = skeletonInstance->lastFrame * frames / skeletonFrameCount;
    }
    skeletonFrameCount = frames;
    return imageIndex;
}

int32_t CInstance::GetImageNumber()
{
    const CSprite* sprite = Sprite_GetByIndex(spriteIndex);
    if (sprite == nullptr) return 0;
    if (IsSkeletal(sprite)) return int32_t(GetSkeletonInstance()->GetAnimationFrames(sprite, 0));
    return sprite->frameCount;
}

float CInstance::GetDrawDepth(const KWObjectBase* self)
{
    if (self != nullptr && self->objectKind == ObjectKind_Instance) return static_cast<const CInstance*>(self)->depth;
    return GR_DrawDepth;
}

int32_t CInstance::GetAlarm(int32_t index) const { return index >= 0 && index < 12 ? alarms[index] : -1; }

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (index >= 0 && index < 12) alarms[index] = value;
}

// Allocated on first use, so an instance without a path or timeline can keep a null pointer, which
// AdvancePath and Serialise test for.
CInstancePathAndTimeline* CInstance::PathAndTimeline()
{
    if (!pathAndTimeline) pathAndTimeline = new CInstancePathAndTimeline();
    return pathAndTimeline;
}

void CInstance::SetPathIndex(int32_t value) { PathAndTimeline()->pathIndex = value; }
void CInstance::SetPathPosition(float value) { PathAndTimeline()->pathPosition = Clamp01(value); }
void CInstance::SetPathPositionPrevious(float value) { PathAndTimeline()->pathPositionPrevious = Clamp01(value); }
void CInstance::SetPathSpeed(float value) { PathAndTimeline()->pathSpeed = value; }
void CInstance::SetPathScale(float value) { PathAndTimeline()->pathScale = value; }
void CInstance::SetPathOrientation(float value) { PathAndTimeline()->pathOrientation = value; }
void CInstance::SetPathEndAction(int32_t value) { PathAndTimeline()->pathEndAction = value; }
void CInstance::SetPathXStart(float value) { PathAndTimeline()->pathXStart = value; }
void CInstance::SetPathYStart(float value) { PathAndTimeline()->pathYStart = value; }
void CInstance::SetTimelineIndex(int32_t value) { PathAndTimeline()->timelineIndex = value; }
void CInstance::SetTimelinePosition(float value) { PathAndTimeline()->timelinePosition = value; }
void CInstance::SetTimelinePositionPrevious(float value) { PathAndTimeline()->timelinePositionPrevious = value; }
void CInstance::SetTimelineSpeed(float value) { PathAndTimeline()->timelineSpeed = value; }

void CInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                          int32_t endAction)
{
    // Comes before the checks: a negative index stops the current path, and the call makes sure
    // that the state used below exists.
    SetPathIndex(path);
    if (path < 0) return;
    CInstancePathAndTimeline* state = pathAndTimeline;
    const CPath* record = Path_Get(path);
    // The negated comparison also rejects a NaN length. A scale of 0 passes here, but AdvancePath
    // then leaves the instance where it is.
    if (record == nullptr || !(record->GetLength() > 0) || scale < 0) {
        state->pathIndex = -1;
        return;
    }
    state->pathSpeed = pathSpeed;
    SetPathPosition(pathSpeed >= 0 ? 0.0f : 1.0f);
    state->pathPositionPrevious = state->pathPosition;
    state->pathScale = scale;
    state->pathOrientation = orientation;
    state->pathEndAction = endAction;
    // A relative path is anchored where the instance stands. Otherwise the instance jumps to the
    // path, and the anchor is the point at 0 even when it starts backwards from 1, because
    // AdvancePath measures offsets from that point.
    if (relative) {
        state->pathXStart = x;
        state->pathYStart = y;
        return;
    }
    const PathPoint at = record->GetPosition(state->pathPosition);
    SetPosition(at.x, at.y);
    const PathPoint start = record->GetPosition(0);
    state->pathXStart = start.x;
    state->pathYStart = start.y;
}

namespace {

// A path offset rotated by the orientation and scaled by the path scale.
PathPoint Placed(float dx, float dy, const CInstancePathAndTimeline& state)
{
    const float a = Radians(state.pathOrientation);
    const float c = std::cos(a);
    const float s = std::sin(a);
    // With orientation 90 and scale 2 the offset (10, 0) becomes (0, -20), a turn upwards as with
    // direction 90.
    return {(dx * c + dy * s) * state.pathScale, (dy * c - dx * s) * state.pathScale, 0};
}

}  // namespace

// A path scale of 0 or less (path_scale may set one) would divide by zero: the path then rests.
bool CInstance::AdvancePath()
{
    CInstancePathAndTimeline* state = pathAndTimeline;
    if (state == nullptr || state->pathIndex < 0) return false;
    const CPath* path = Path_Get(state->pathIndex);
    if (path == nullptr) return false;
    const float length = path->GetLength();
    if (!(length > 0) || !(state->pathScale > 0)) return false;
    const float factor = path->GetPosition(state->pathPosition).speed;
    // The step is a share of the length: speed 4 with factor 100 on a length of 200 advances by
    // 0.02, which is 4 units. Scale 2 halves the share and doubles the offsets, so it stays 4.
    SetPathPosition(state->pathPosition + state->pathSpeed * factor / (100.0f * state->pathScale * length));
    const float position = state->pathPosition;
    // Taken before the end action, which may wrap the position or reverse the speed.
    const bool ended = (position == 0 || position == 1) && state->pathSpeed != 0;
    if ((position == 1 && state->pathSpeed > 0) || (position == 0 && state->pathSpeed < 0)) {
        const float lap = state->pathSpeed > 0 ? 1.0f : -1.0f;
        switch (state->pathEndAction) {
        case 0: state->pathIndex = -1; break;
        case 1: state->pathPosition = 1.0f - position; break;
        // Moving the anchor by one lap avoids a jump when the position wraps. With path ends 0 and
        // 100 and anchor 50, the instance is at 150 at position 1; anchor 150 gives 150 again at
        // position 0.
        case 2: {
            const PathPoint end = path->GetPosition(1);
            const PathPoint start = path->GetPosition(0);
            const PathPoint offset = Placed(end.x - start.x, end.y - start.y, *state);
            state->pathXStart += offset.x * lap;
            state->pathYStart += offset.y * lap;
            state->pathPosition = 1.0f - position;
            break;
        }
        case 3: state->pathSpeed = -state->pathSpeed; break;
        default:
            state->pathPosition = 1.0f;
            state->pathIndex = -1;
            break;
        }
    }
    // The local path is still valid after an end action has set pathIndex to -1, so the last step
    // still places the instance.
    const PathPoint at = path->GetPosition(state->pathPosition);
    const PathPoint origin = path->GetPosition(0);
    const PathPoint offset = Placed(at.x - origin.x, at.y - origin.y, *state);
    const float targetX = offset.x + state->pathXStart;
    const float targetY = offset.y + state->pathYStart;
    // The speed setters turn the displacement into a direction along the path; SetSpeed(0) then
    // clears the motion but keeps that direction. The displacement needs the old x and y, so
    // SetPosition comes last.
    SetHSpeed(targetX - x);
    SetVSpeed(targetY - y);
    SetSpeed(0);
    SetPosition(targetX, targetY);
    return ended;
}
