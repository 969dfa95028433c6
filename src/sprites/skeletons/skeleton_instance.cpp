// Skeleton instances: creation from a record's data, animation tracks and the frame-rate rule,
// posing from an instance's frame and placement, event delivery after the apply, bounds queries
// and the collision tests of the instances.
#include "sprites/skeletons/skeleton_instance.h"

#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/runtime/game_facts.h"
#include "sprites/skeletons/skeleton_events.h"
#include "sprites/skeletons/skeleton_skin.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_instances.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Builds a posed skeleton from shared data and answers questions about its shape. InitFromData
// creates the skeleton, mix table, animation state and bounds; the track functions choose what
// plays; UpdatePose turns the change of frame into animation time, applies the state, then
// computes the bone transforms and the polygons the queries read. Keyed events travel from the
// state's listener through a queue to this sink. Event code can dispose of the very record being
// posed, so each pose runs under a hold count, and callers stop using the record when a pose
// reports it gone.
SkeletonEventSink EventSink;

// Owns copies of the strings and numbers, so delivery does not depend on a track entry that an
// earlier handler may have replaced.
struct QueuedEvent {
    std::string name;
    int32_t track;
    int32_t intValue;
    float floatValue;
    std::string stringValue;
};

// Events reported by the state being applied; delivered once the apply has returned.
std::vector<QueuedEvent>* EventQueue = nullptr;

// Only records the event, and only while ApplyState has a queue open; whatever the state reports
// at another time is dropped here.
void Skeleton_OnAnimationEvent(skel::AnimationState*, int32_t type, skel::TrackEntry* entry, const skel::Event* event)
{
    if (type != skel::EventType_Event || event == nullptr || event->data == nullptr || EventQueue == nullptr) return;
    // Delivery goes to the drawing instance, so without one there is nobody to queue for.
    if (SkeletonDrawInstance == nullptr) return;
    // The key's own string wins, and an empty one falls back to the string in the event's data.
    // The two numbers come from the key without such a fallback.
    const std::string& text = !event->stringValue.empty() ? event->stringValue : event->data->stringValue;
    EventQueue->push_back({event->data->name, entry->trackIndex, event->intValue, event->floatValue, text});
}

// A float clamped into the int32 range first, so a huge or non-finite box gives a bounded scan.
int64_t Clamped(float value)
{
    // The comparison is negated so that NaN, which fails every comparison, also ends here instead
    // of reaching the cast.
    if (!(value > -2147483648.0f)) return INT32_MIN;
    // As a float this limit rounds up to 2147483648, so every value that passes fits the range.
    // The 64-bit result lets a loop counter step past INT32_MAX and end.
    if (!(value < 2147483647.0f)) return INT32_MAX;
    return int64_t(value);
}

// Reads the polygon as x, y pairs and counts points on the border as inside. The caller must pass
// left <= right and top <= bottom.
bool CornerInside(const std::vector<float>& polygon, float left, float top, float right, float bottom)
{
    for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
        if (polygon[i] >= left && polygon[i] <= right && polygon[i + 1] >= top && polygon[i + 1] <= bottom) return true;
    }
    return false;
}

}  // namespace

void Skeleton_SetEventSink(const SkeletonEventSink& sink) { EventSink = sink; }

// While a pose or draw is running, the record is only marked, because the code up the call stack
// still reads its members; the last Release then deletes it.
void SkeletonInstance_Dispose(CSkeletonInstance* instance)
{
    if (instance == nullptr) return;
    if (instance->holds > 0) {
        instance->orphaned = true;
        return;
    }
    delete instance;
}

void CSkeletonInstance::Release(CSkeletonInstance* instance)
{
    if (--instance->holds == 0 && instance->orphaned) delete instance;
}

// Without data the skeleton, state and bounds stay null, which the posing and query methods test
// before doing any work.
CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* skeletonRecord) : record(skeletonRecord)
{
    if (record != nullptr && record->data != nullptr) InitFromData(record->data);
}

CSkeletonInstance::~CSkeletonInstance()
{
    if (skeleton != nullptr) {
        // Slots let go first, so none still shows a custom attachment when the loop below removes
        // it.
        for (skel::Slot& slot : skeleton->slots) slot.SetAttachment(nullptr);
    }
    while (!customAttachments.empty()) RemoveAttachment(customAttachments.back().attachment->name.c_str());
    ReleaseHeldSkin();
    // The state goes before stateData because it was built on a pointer to it.
    state.reset();
    stateData.reset();
    bounds.reset();
    skeleton.reset();
}

// Null data fails before anything is built. The mix table must exist before the state that is
// constructed from it, and both before SetAnimation, which uses them.
bool CSkeletonInstance::InitFromData(const skel::SkeletonData* skeletonData)
{
    data = skeletonData;
    if (data == nullptr) return false;
    skeleton = std::make_unique<skel::Skeleton>(data);
    stateData = std::make_unique<skel::AnimationStateData>(data);
    state = std::make_unique<skel::AnimationState>(stateData.get());
    state->rendererObject = this;
    state->listener = Skeleton_OnAnimationEvent;
    // A null name on track 0 selects the first animation of the data, so a new record already has
    // something to play.
    if (!data->animations.empty()) SetAnimation(nullptr, true, nullptr);
    SetSkinByName(nullptr);
    bounds = std::make_unique<skel::SkeletonBounds>();
    return true;
}

// The older runtime ignores the sprite: it uses the room's rate, or 30 when there is no room. The
// newer one uses the sprite's speed, except that speed type 1 or no sprite gives the game's target
// rate.
float CSkeletonInstance::FrameRate(const CSprite* sprite)
{
    const GameFacts facts = GameFacts_Get();
    if (!NewRuntime) return facts.hasRoom ? float(facts.targetFps) : 30.0f;
    if (sprite != nullptr && sprite->playbackSpeedType != 1) return sprite->playbackSpeed;
    return float(facts.targetFps);
}

// Gives the same number as FrameRate(sprite) in both runtimes, so a change to the rule in one has
// to be matched in the other.
float CSkeletonInstance::AnimationRate(const CSprite* sprite)
{
    return NewRuntime && sprite != nullptr && sprite->playbackSpeedType != 1 ? sprite->playbackSpeed : FrameRate(nullptr);
}

// Track 0 is the main track: its length and animation drive the frame arithmetic in UpdatePose.
bool CSkeletonInstance::SetAnimation(const char* name, bool loop, CInstance* instance)
{
    return SetAnimationOnTrack(name, 0, loop, instance);
}

// Returns true only for a track 0 animation that mixes in; false therefore covers failure, a hard
// switch and every other track. A failed lookup leaves the track as it was.
bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance)
{
    if (data == nullptr || state == nullptr || track < 0) return false;
    const skel::Animation* animation = nullptr;
    // A null name means the first animation on track 0 only; on a higher track it finds nothing
    // and the call fails.
    if (name != nullptr || track != 0) {
        animation = name == nullptr ? nullptr : data->FindAnimation(name);
    } else if (!data->animations.empty()) {
        animation = &data->animations[0];
    }
    if (animation == nullptr) return false;
    const skel::TrackEntry* current = state->GetCurrent(track);
    // A mix time of 0 asks for a hard switch. The empty animation is put in between, so the new
    // entry follows that and not the old animation.
    if (current != nullptr && current->animation != nullptr && stateData->GetMix(current->animation, animation) == 0) {
        state->SetEmptyAnimation(track, 0);
        if (instance != nullptr && Sprite_InstanceImageSpeed(instance) == 0) state->Update(0.001f);
    }
    const skel::TrackEntry* entry = state->SetAnimation(track, animation, loop);
    if (entry == nullptr || track != 0) return false;
    currentAnimation = animation;
    // When mixing, the next step is still measured from the last posed frame. After a hard switch
    // it is measured from frame 0, and dirty forces an apply even if the frame number has not
    // changed.
    if (entry->mixDuration != 0) return true;
    lastFrame = 0;
    dirty = true;
    return false;
}

// The time set here decides in SetAnimationOnTrack between a mix and a hard switch, which is what
// 0 gives.
void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds)
{
    if (stateData != nullptr && from != nullptr && to != nullptr) stateData->SetMixByName(from, to, seconds);
}

// Read the entry only after a true result: an early refusal leaves the caller's pointer untouched,
// and an empty track sets it to null.
bool CSkeletonInstance::TrackEntryOf(int32_t track, const skel::TrackEntry** entry) const
{
    if (track < 0 || state == nullptr) return false;
    *entry = state->GetCurrent(track);
    return *entry != nullptr;
}

void CSkeletonInstance::ClearTrack(int32_t track)
{
    if (state != nullptr && track >= 0 && size_t(track) < state->tracks.size()) state->ClearTrack(track);
}

// A looping animation never finishes, and a track without an entry also answers false.
bool CSkeletonInstance::IsTrackFinished(int32_t track) const
{
    const skel::TrackEntry* entry = nullptr;
    if (!TrackEntryOf(track, &entry)) return false;
    return !entry->loop && entry->trackTime >= entry->animation->duration;
}

bool CSkeletonInstance::IsTrackLooping(int32_t track) const
{
    const skel::TrackEntry* entry = nullptr;
    return TrackEntryOf(track, &entry) && entry->loop;
}

// The empty animation is a placeholder on the track, so it reads as no name, like a track without
// an entry.
std::string CSkeletonInstance::GetTrackAnimationName(int32_t track) const
{
    const skel::TrackEntry* entry = nullptr;
    if (!TrackEntryOf(track, &entry) || entry->animation == skel::Animation_Empty()) return "";
    return entry->animation->name;
}

// Seconds times rate, without rounding: 2.5 seconds at 30 frames per second give 75. UpdatePose
// wraps its frames at this length.
float CSkeletonInstance::GetAnimationFrames(const CSprite* sprite, int32_t track) const
{
    const skel::TrackEntry* entry = nullptr;
    if (!TrackEntryOf(track, &entry)) return 0;
    return AnimationRate(sprite) * entry->animation->duration;
}

// Wraps the running track time into one pass of the animation, using the whole part of the game's
// rate. At 30, a time of 2.5 seconds in a 2 second animation is 75 wrapped at 60, so frame 15.
float CSkeletonInstance::GetTrackFrame(int32_t track) const
{
    const skel::TrackEntry* entry = nullptr;
    if (!TrackEntryOf(track, &entry)) return 0;
    const float rate = std::trunc(FrameRate(nullptr));
    if (!(rate > 0)) return 0;
    return FmodPositive(rate * entry->trackTime, rate * entry->animation->duration);
}

// The reverse of GetTrackFrame: at rate 30, frame 75 of a 2 second animation wraps to 15 and
// stores 0.5 seconds. Setting dirty makes the next UpdatePose apply it even when nothing else
// changed.
void CSkeletonInstance::SetTrackFrame(int32_t track, float frame)
{
    const skel::TrackEntry* found = nullptr;
    if (!TrackEntryOf(track, &found) || !std::isfinite(frame)) return;
    const float rate = std::trunc(FrameRate(nullptr));
    // The rate is already truncated, so this refuses 0, which would be divided by below, as well
    // as negative rates and NaN.
    if (!(rate >= 1)) return;
    state->GetCurrent(track)->trackTime = FmodPositive(frame, rate * found->animation->duration) / rate;
    dirty = true;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const skel::Animation* animation = data == nullptr || name == nullptr ? nullptr : data->FindAnimation(name);
    if (animation == nullptr) {
        DebugConsolePrintf("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    return animation->duration;
}

int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const
{
    const skel::Animation* animation = data == nullptr || name == nullptr ? nullptr : data->FindAnimation(name);
    if (animation == nullptr) {
        DebugConsolePrintf("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    // Adding 0.5 before the cast rounds to the nearest frame: at 30, 1.01 seconds is 30.3 and
    // gives 30, while 1.02 seconds is 30.6 and gives 31.
    const double frames = double(std::trunc(FrameRate(nullptr))) * animation->duration + 0.5;
    // Limits are checked before the cast, since converting an out-of-range double to int32 is
    // undefined.
    return frames >= 2147483647.0 ? INT32_MAX : frames <= 0 ? 0 : int32_t(frames);
}

// Each matching key's time is multiplied by the untruncated rate, so a key at 1.5 seconds gives 45
// at 30 frames per second. A null event name matches no key.
std::vector<float> CSkeletonInstance::GetEventFrames(const char* animationName, const char* event) const
{
    const skel::Animation* animation = data == nullptr || animationName == nullptr ? nullptr : data->FindAnimation(animationName);
    const char* shown = animationName != nullptr ? animationName : "";
    if (animation == nullptr) {
        DebugConsolePrintf("WARNING: Could not find animation \"%s\"\n", shown);
        return {};
    }
    if (animation->timelines.empty()) {
        DebugConsolePrintf("WARNING: Animation \"%s\" has no timelines\n", shown);
        return {};
    }
    for (const skel::Timeline& timeline : animation->timelines) {
        // The first event timeline found answers for the whole animation, because the loop returns
        // from it with or without matches.
        if (timeline.type != skel::TimelineType::Event) continue;
        std::vector<float> frames;
        const float rate = FrameRate(nullptr);
        for (const skel::Event& key : timeline.events) {
            if (event != nullptr && key.data->name == event) frames.push_back(rate * key.time);
        }
        if (frames.empty()) DebugConsolePrintf("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event != nullptr ? event : "", shown);
        return frames;
    }
    DebugConsolePrintf("WARNING: Could not find any events in animation \"%s\"\n", shown);
    return {};
}

void CSkeletonInstance::SetSkinByName(const char* name)
{
    if (skeleton == nullptr) return;
    // Happens before the name is examined, so a held skin object is let go even when no skin is
    // set afterwards.
    ReleaseHeldSkin();
    std::string wanted;
    if (name != nullptr) {
        wanted = name;
    } else {
        if (data->defaultSkin == nullptr || data->defaultSkin->name.empty()) return;
        wanted = data->defaultSkin->name;
    }
    // Asking for the skin already worn changes nothing, which keeps attachments put into slots
    // since then.
    if (skeleton->skin != nullptr && skeleton->skin->name == wanted) return;
    // Slots return to their setup attachments only when the skin was found; an unknown name leaves
    // them alone.
    if (skeleton->SetSkinByName(wanted)) skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const
{
    return skeleton == nullptr || skeleton->skin == nullptr ? "" : skeleton->skin->name;
}

// Applies the state and delivers the events it reported, after the apply has returned.
void CSkeletonInstance::ApplyState()
{
    std::vector<QueuedEvent> queue;
    // Restoring the earlier pointer lets applies nest: a handler that poses another skeleton fills
    // that call's own queue, never the one being walked here.
    std::vector<QueuedEvent>* outer = EventQueue;
    EventQueue = &queue;
    state->Apply(*skeleton);
    EventQueue = outer;
    // Read once before the first handler runs, so all events of this apply reach the same instance
    // even if a handler changes the global.
    CInstance* target = SkeletonDrawInstance;
    if (target == nullptr || EventSink.animationEvent == nullptr) return;
    for (const QueuedEvent& event : queue) {
        EventSink.animationEvent(target, event.name.c_str(), event.track, event.intValue, event.floatValue, event.stringValue.c_str());
    }
}

// The placement kept in the skeleton is that of the last pose and serves to detect a change. Time
// advances only by the difference between the old and new frame, so the caller's frame number
// drives the animation. Every path after Hold must release exactly once.
void CSkeletonInstance::UpdatePose(float frame, float x, float y, float xScale, float yScale, float angle, CInstance* instance,
    const CSprite* sprite)
{
    if (skeleton == nullptr) return;
    Hold();
    // Mirroring one axis reverses the sense of rotation: scales -1 and 1 turn 30 degrees into -30,
    // while two negative scales leave it at 30.
    const float g = ((xScale < 0) != (yScale < 0)) ? -angle : angle;
    // NaN compares unequal, so a NaN counts as a change.
    const bool changed = dirty || !(frame == lastFrame) || !(x == skeleton->x) || !(y == skeleton->y) ||
                         !(xScale == skeleton->scaleX) || !(yScale == skeleton->scaleY) || !(g == lastAngle);
    // A query with the placement of the last pose can reuse its transform and bounds. With an
    // instance the work goes on, since the update callback may alter bones.
    if (!changed && instance == nullptr) {
        Release(this);
        return;
    }
    if (changed) {
        if (sprite == nullptr && instance != nullptr) sprite = Sprite_GetByIndex(Sprite_InstanceSpriteIndex(instance));
        const float length = GetAnimationFrames(sprite, 0);
        if (length > 0) {
            // Both frames are brought into one pass of the animation, so a step across its end
            // shows up as a large jump the other way.
            float w = FmodPositive(frame, length), p = FmodPositive(lastFrame, length);
            if (dirty || p != w) {
                int32_t direction = 0;
                // Only a move shorter than half the length shows a direction; a longer one is
                // taken as a wrap or jump and records 0.
                if (0.5f * length > std::fabs(w - p)) direction = w > p ? 1 : w < p ? -1 : 0;
                // Continues the previous direction across the end. With length 30, going forward
                // from 29 to 1, w becomes 31 and the step is 2 frames, not -28; going backward
                // from 1 to 29, p becomes 31 and the step is -2.
                if (lastDirection > 0 && p > w) w += length;
                else if (lastDirection < 0 && w > p) p += length;
                // Catches a wrap of up to one frame when no direction is known: from 29.5 to 0.2
                // at length 30, w becomes 30.2 and the step is 0.7.
                if (p - w >= length - 1) w += length;
                lastDirection = direction;
                const float duration = currentAnimation != nullptr ? currentAnimation->duration : 0;
                // Converts frames to seconds: 2 frames of 30 in a 1 second animation advance the
                // state by about 0.067.
                state->Update((w - p) / length * duration);
            }
        } else if (dirty) {
            // Without a length there is no frame step to convert, so a changed record gets a fixed
            // step instead.
            state->Update(1);
        }
        ApplyState();
        // The handlers may have disposed of the record. Release can free it here unless an outer
        // holder remains, so no member may be touched afterwards.
        if (orphaned) {
            Release(this);
            return;
        }
        lastFrame = frame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->scaleX = xScale;
        skeleton->scaleY = yScale;
        lastAngle = g;
        dirty = false;
    }
    // Runs after the apply and before the world transform, so bone changes made by the callback
    // show in this pose. It is called for an instance even when nothing changed.
    if (instance != nullptr && EventSink.animationUpdate != nullptr) {
        EventSink.animationUpdate(instance);
        if (orphaned) {
            Release(this);
            return;
        }
    }
    skel::Bone* root = skeleton->RootBone();
    const float scaleX = skeleton->scaleX, scaleY = skeleton->scaleY;
    if (root != nullptr) {
        // The root's own values are saved because the placement is folded into them only for this
        // one transform.
        const float rotation = root->rotation, rootX = root->scaleX, rootY = root->scaleY;
        root->rotation += g;
        // The size of the scale goes to the root bone and only its sign stays on the skeleton: -2
        // with a root scale of 1.5 gives a root of 3 and a skeleton scale of -1.
        if (scaleX >= 0) {
            root->scaleX = float(double(scaleX) * rootX);
            skeleton->scaleX = 1;
        } else {
            root->scaleX = float(-double(scaleX) * rootX);
            skeleton->scaleX = -1;
        }
        if (scaleY >= 0) {
            root->scaleY = float(double(scaleY) * rootY);
            skeleton->scaleY = 1;
        } else {
            root->scaleY = float(-double(scaleY) * rootY);
            skeleton->scaleY = -1;
        }
        skeleton->UpdateWorldTransform();
        // Without this, each pose would add its angle and scale on top of the last one's.
        root->rotation = rotation;
        root->scaleX = rootX;
        root->scaleY = rootY;
    } else {
        skeleton->UpdateWorldTransform();
    }
    // The full scales go back as well, since the next call compares its arguments with them.
    skeleton->scaleX = scaleX;
    skeleton->scaleY = scaleY;
    // Must follow the world transform, from which the polygons and their enclosing box are taken.
    if (bounds != nullptr) bounds->Update(*skeleton, true);
    Release(this);
}

// Passes no instance, so the update callback is not called, though keyed events can still reach
// the drawing instance. After false the bounds must not be read: they may have been freed with the
// record.
bool CSkeletonInstance::PosedBounds(float frame, float x, float y, float xScale, float yScale, float angle)
{
    if (skeleton == nullptr || bounds == nullptr) return false;
    skel::Bone_SetYDown(true);
    return PoseHeld(frame, x, y, xScale, yScale, angle, nullptr);
}

// Takes a second hold around UpdatePose's own. If a handler disposes of the record, UpdatePose
// drops the count from 2 to 1, the orphaned flag can still be read here, and the release below
// frees it.
bool CSkeletonInstance::PoseHeld(float frame, float x, float y, float xScale, float yScale, float angle, const CSprite* sprite)
{
    Hold();
    UpdatePose(frame, x, y, xScale, yScale, angle, nullptr, sprite);
    if (orphaned) {
        Release(this);
        return false;
    }
    Release(this);
    return true;
}

bool CSkeletonInstance::GetBoundingBox(SpriteBox& box, float frame, float x, float y, float xScale, float yScale, float angle)
{
    // Checked before posing: a skeleton never posed (drawn or tested) has no box yet.
    if (bounds == nullptr || bounds->polygons.empty()) return false;
    skel::Bone_SetYDown(true);
    const CSprite* sprite = nullptr;
    // The drawing instance's sprite is passed on so that frames are counted at that sprite's own
    // speed if it has one.
    if (SkeletonDrawInstance != nullptr) sprite = Sprite_GetByIndex(Sprite_InstanceSpriteIndex(SkeletonDrawInstance));
    if (!PoseHeld(frame, x, y, xScale, yScale, angle, sprite)) return false;
    box = {bounds->minX, bounds->minY, bounds->maxX, bounds->maxY};
    return true;
}

bool CSkeletonInstance::CollidePoint(float frame, float x, float y, float xScale, float yScale, float angle, float px, float py)
{
    return PosedBounds(frame, x, y, xScale, yScale, angle) && bounds->ContainsPoint(px, py) >= 0;
}

bool CSkeletonInstance::CollideLine(float frame, float x, float y, float xScale, float yScale, float angle, float x1, float y1,
    float x2, float y2)
{
    return PosedBounds(frame, x, y, xScale, yScale, angle) && bounds->IntersectsSegment(x1, y1, x2, y2) >= 0;
}

// The five segments, then a rectangle wholly inside a polygon (its corner inside) and a polygon
// wholly inside the rectangle (one of its points inside), which cross no segment.
bool CSkeletonInstance::CollideRectangle(float frame, float x, float y, float xScale, float yScale, float angle, const SpriteBox& r)
{
    if (!PosedBounds(frame, x, y, xScale, yScale, angle)) return false;
    const float x1 = r.left, y1 = r.top, x2 = r.right, y2 = r.bottom;
    // One diagonal followed by the four sides.
    const float segments[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : segments) {
        if (bounds->IntersectsSegment(s[0], s[1], s[2], s[3]) >= 0) return true;
    }
    if (bounds->ContainsPoint(x1, y1) >= 0) return true;
    // The rectangle's corners may come in either order, but CornerInside needs them sorted.
    const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    for (const std::vector<float>& polygon : bounds->polygons) {
        if (CornerInside(polygon, left, top, right, bottom)) return true;
    }
    return false;
}

// Tests whole pixel positions in the overlap of the ellipse's box and the skeleton's box; a hit
// lies both in the ellipse and in a polygon.
bool CSkeletonInstance::CollideEllipse(float frame, float x, float y, float xScale, float yScale, float angle, const SpriteBox& r)
{
    if (!PosedBounds(frame, x, y, xScale, yScale, angle)) return false;
    const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const float rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
    // An ellipse without width or height is a line, and the division by the radii below would fail
    // for it.
    if (rx == 0 || ry == 0) {
        const SpriteBox line = r;
        return bounds->IntersectsSegment(line.left, line.top, line.right, line.bottom) >= 0;
    }
    // When the boxes do not overlap, left exceeds right or top exceeds bottom, and the scan
    // normally ends without a hit.
    const float left = std::max(bounds->minX, r.left), right = std::min(bounds->maxX, r.right);
    const float top = std::max(bounds->minY, r.top), bottom = std::min(bounds->maxY, r.bottom);
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return false;
    for (int64_t i = Clamped(left); i <= Clamped(right); ++i) {
        for (int64_t j = Clamped(top); j <= Clamped(bottom); ++j) {
            // Distances are in radii: with centre 50, 50 and both radii 10, the point 55, 55 gives
            // 0.25 + 0.25 and is inside, while 59, 59 gives 1.62 and is outside.
            const float dx = (float(i) - cx) / rx, dy = (float(j) - cy) / ry;
            if (dx * dx + dy * dy <= 1 && bounds->ContainsPoint(float(i), float(j)) >= 0) return true;
        }
    }
    return false;
}

// Every edge of the other's polygons against these, then one point of each polygon inside the
// other, for a polygon wholly inside another.
bool CSkeletonInstance::CollideSkeleton(const CSkeletonInstance& other) const
{
    if (bounds == nullptr || other.bounds == nullptr) return false;
    for (const std::vector<float>& polygon : other.bounds->polygons) {
        const size_t n = polygon.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // The remainder closes the polygon: with 4 points, the last edge runs from point 3
            // back to point 0.
            const size_t j = (i + 1) % n;
            if (bounds->IntersectsSegment(polygon[2 * i], polygon[2 * i + 1], polygon[2 * j], polygon[2 * j + 1]) >= 0) return true;
        }
        if (n > 0 && bounds->ContainsPoint(polygon[0], polygon[1]) >= 0) return true;
    }
    for (const std::vector<float>& polygon : bounds->polygons) {
        if (polygon.size() >= 2 && other.bounds->ContainsPoint(polygon[0], polygon[1]) >= 0) return true;
    }
    return false;
}

// Does not pose, so the bounds must already be those of the wanted placement. Each whole pixel in
// the shared area is mapped back into the sprite's frame and checked against both mask and
// polygons.
bool CSkeletonInstance::CollideSpriteMask(const CSprite* other, int32_t frame, float x, float y, float xScale, float yScale,
    float angle) const
{
    if (other == nullptr || other->frameCount <= 0 || bounds == nullptr || bounds->polygons.empty()) return false;
    const uint8_t* mask = other->GetFrameMask(frame);
    if (mask == nullptr) return false;
    const float radians = -angle * 0.017453292f;
    const float c = std::cos(radians), s = std::sin(radians);
    // Scaled width plus scaled height reaches far enough for any rotation about an origin within
    // the sprite: a 32 by 16 sprite at scale 1 is searched 48 pixels each way, cut down to the
    // skeleton's box.
    const float left = std::max(bounds->minX, x - float(other->width) * std::fabs(xScale) - float(other->height) * std::fabs(yScale));
    const float right = std::min(bounds->maxX, x + float(other->width) * std::fabs(xScale) + float(other->height) * std::fabs(yScale));
    const float top = std::max(bounds->minY, y - float(other->width) * std::fabs(xScale) - float(other->height) * std::fabs(yScale));
    const float bottom = std::min(bounds->maxY, y + float(other->width) * std::fabs(xScale) + float(other->height) * std::fabs(yScale));
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom) || xScale == 0 || yScale == 0) return false;
    for (int64_t i = Clamped(left); i <= Clamped(right); ++i) {
        for (int64_t j = Clamped(top); j <= Clamped(bottom); ++j) {
            const float dx = float(i) - x, dy = float(j) - y;
            // Undoes the placement in reverse: rotate back, divide by the scale, add the origin.
            // At 90 degrees c is 0 and s is -1, so a pixel 10 above the position maps to 10 right
            // of the origin.
            const float u = (dy * s + dx * c) / xScale + float(other->originX);
            const float v = (dy * c - dx * s) / yScale + float(other->originY);
            // Keeps the mask lookup within the frame, and the negated form rejects NaN too.
            if (!(u >= 0 && u < float(other->width) && v >= 0 && v < float(other->height))) continue;
            if (other->MaskBitSet(int32_t(u), int32_t(v), mask) && bounds->ContainsPoint(float(i), float(j)) >= 0) return true;
        }
    }
    return false;
}

// Meant for a fresh record: InitFromData gives it the first animation and default skin, and the
// steps below replace them with the source's.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& source)
{
    record = source.record;
    if (!InitFromData(source.data) || source.state == nullptr) return;
    for (size_t track = 0; track < source.state->tracks.size(); ++track) {
        const skel::TrackEntry* entry = source.state->tracks[track].get();
        if (entry == nullptr || entry->animation == nullptr || entry->animation == skel::Animation_Empty()) continue;
        // A new entry is made for each track, carrying over the loop flag and time but not a mix
        // in progress.
        state->SetAnimation(int32_t(track), entry->animation, entry->loop)->trackTime = entry->trackTime;
        if (track == 0) currentAnimation = entry->animation;
    }
    // Copied after the tracks are set, so none of the source's mix times applies while the initial
    // animation is being replaced.
    stateData->mixes = source.stateData->mixes;
    if (source.heldSkin != nullptr) {
        // Goes through SetSkin so that this record takes its own hold on the skin object.
        SetSkin(source.heldSkin);
    } else if (source.skeleton->skin != nullptr) {
        skeleton->SetSkin(source.skeleton->skin);
        skeleton->SetSlotsToSetupPose();
    }
    // Custom attachments belong to their record, so each is built again from the source's texture
    // rectangle and placement.
    for (const SkeletonCustomAttachment& custom : source.customAttachments) {
        const skel::RegionAttachment& from = *custom.attachment;
        const skel::AtlasRegion* region = from.region;
        SkeletonAttachmentSpec spec;
        spec.pageName = region != nullptr && region->page != nullptr ? region->page->name : "";
        spec.texture = region != nullptr ? SkeletonPage_TextureId(region->page) : -1;
        spec.width = from.width;
        spec.height = from.height;
        if (region != nullptr) {
            spec.uL = region->u;
            spec.vT = region->v;
            spec.uR = region->u2;
            spec.vB = region->v2;
        }
        spec.x = from.x;
        spec.y = from.y;
        spec.xScale = from.scaleX;
        spec.yScale = from.scaleY;
        spec.rotation = from.rotation;
        spec.colour = from.color;
        AddAttachment(from.name.c_str(), spec, false);
    }
    for (size_t i = 0; i < source.skeleton->slots.size() && i < skeleton->slots.size(); ++i) {
        skel::Attachment* shown = source.skeleton->slots[i].attachment;
        skel::Attachment* own = shown;
        for (size_t c = 0; c < source.customAttachments.size() && c < customAttachments.size(); ++c) {
            // A slot showing the source's custom attachment must show this record's counterpart,
            // matched by position in the two lists; attachments from the shared data are used as
            // they are.
            if (shown == source.customAttachments[c].attachment) own = customAttachments[c].attachment;
        }
        skeleton->slots[i].SetAttachment(own);
    }
    drawCollision = source.drawCollision;
    lastFrame = source.lastFrame;
    lastAngle = source.lastAngle;
    skeleton->x = source.skeleton->x;
    skeleton->y = source.skeleton->y;
    skeleton->scaleX = source.skeleton->scaleX;
    skeleton->scaleY = source.skeleton->scaleY;
    lastDirection = 0;
    // With lastFrame copied, posing at the same frame advances time by 0 but still applies the
    // state, which sets the copy's bones.
    dirty = true;
}

// Uses the stored position and scales without lastAngle, which UpdatePose adds only for its own
// transform. The recomputed bounds replace those of the last pose.
bool CSkeletonInstance::GetMinMax(float& minX, float& minY, float& maxX, float& maxY)
{
    if (skeleton == nullptr || bounds == nullptr) return false;
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton, true);
    if (bounds->polygons.empty()) return false;
    minX = bounds->minX;
    minY = bounds->minY;
    maxX = bounds->maxX;
    maxY = bounds->maxY;
    return true;
}

bool CSkeletonInstance::GetBounds(int32_t index, std::string& name, std::vector<float>& points)
{
    if (skeleton == nullptr || bounds == nullptr || index < 0) return false;
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton, true);
    if (size_t(index) >= bounds->polygons.size()) return false;
    // Boxes and polygons run in parallel, so one index serves both.
    name = bounds->boundingBoxes[size_t(index)]->name;
    points = bounds->polygons[size_t(index)];
    return true;
}

int32_t CSkeletonInstance::GetBoundsCount()
{
    if (skeleton == nullptr || bounds == nullptr) return 0;
    // Only the number of polygons is wanted, so the enclosing box is not asked for.
    bounds->Update(*skeleton, false);
    return int32_t(bounds->polygons.size());
}
