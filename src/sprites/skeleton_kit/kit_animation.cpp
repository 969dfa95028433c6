// Timelines evaluated between their keys with linear, stepped or bezier curves, and the track
// state that advances, mixes and applies them.
#include "sprites/skeleton_kit/kit_animation.h"

#include <algorithm>
#include <cmath>

namespace skel {
namespace {

// Keyed events fired for one apply are bounded, so a huge forward step on a short looping
// animation cannot spin; later laps of such a step are skipped.
constexpr int32_t MaxEventLaps = 64;

const Animation EmptyAnimation{"<empty>", 0, {}};

// The value at `time` for component `k` of a timeline with `width` numbers per key; `time` is at
// or after the first key.
float Interpolate(const Timeline& timeline, float time, int32_t k)
{
    // `next` is the first key later than `time`, so the key before it is in force. With times 0, 1
    // and 3 and `time` 2, `next` is 2 and `key` is 1; for width 2 and `k` 1 the values blended are
    // numbers 3 and 5, with a fraction of 0.5 given to the curve of `key`.
    const size_t count = timeline.times.size();
    const size_t next = size_t(std::upper_bound(timeline.times.begin(), timeline.times.end(), time) - timeline.times.begin());
    const size_t key = next - 1;
    const float value = timeline.values[key * size_t(timeline.width) + size_t(k)];
    if (next >= count) return value;
    const float span = timeline.times[next] - timeline.times[key];
    if (span <= 0) return value;
    const float percent = timeline.curves[key].Percent((time - timeline.times[key]) / span);
    return value + (timeline.values[next * size_t(timeline.width) + size_t(k)] - value) * percent;
}

// The last key at or before `time`; one exactly on `time` counts as reached. Callers first check
// that `time` is not before the first key, or the subtraction would wrap round to a huge index.
size_t KeyAt(const Timeline& timeline, float time)
{
    return size_t(std::upper_bound(timeline.times.begin(), timeline.times.end(), time) - timeline.times.begin()) - 1;
}

// Brings an angle into -180 to 180, so a turn goes the short way. From 170 to -170 the difference
// is -340, which becomes 20: at alpha 0.5 the bone stands at 180, not at 0.
float WrapDegrees(float degrees)
{
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360; else if (degrees < -180) degrees += 360;
    return degrees;
}

void Move(float& value, float target, float alpha) { value += (target - value) * alpha; }

// Blends from the current value, so what earlier tracks posed shows through while alpha is below
// 1. Before the first key the setup pose is the target. A timeline needs at least one key time,
// since the first is read whatever the type.
void ApplyTimeline(const Timeline& timeline, Skeleton& skeleton, float time, float alpha)
{
    const bool beforeFirst = time < timeline.times.front();
    switch (timeline.type) {
    case TimelineType::Rotate: {
        Bone& bone = skeleton.bones[size_t(timeline.target)];
        // Rotate, translate and shear keys are offsets added to the setup value, while scale keys
        // multiply it; hence the neutral 0 here and 1 for scale.
        const float target = bone.data->rotation + (beforeFirst ? 0 : Interpolate(timeline, time, 0));
        bone.rotation += WrapDegrees(target - bone.rotation) * alpha;
        return;
    }
    case TimelineType::Translate:
    case TimelineType::Shear: {
        Bone& bone = skeleton.bones[size_t(timeline.target)];
        const bool shear = timeline.type == TimelineType::Shear;
        const float setupX = shear ? bone.data->shearX : bone.data->x, setupY = shear ? bone.data->shearY : bone.data->y;
        const float tx = setupX + (beforeFirst ? 0 : Interpolate(timeline, time, 0));
        const float ty = setupY + (beforeFirst ? 0 : Interpolate(timeline, time, 1));
        Move(shear ? bone.shearX : bone.x, tx, alpha);
        Move(shear ? bone.shearY : bone.y, ty, alpha);
        return;
    }
    case TimelineType::Scale: {
        Bone& bone = skeleton.bones[size_t(timeline.target)];
        Move(bone.scaleX, bone.data->scaleX * (beforeFirst ? 1 : Interpolate(timeline, time, 0)), alpha);
        Move(bone.scaleY, bone.data->scaleY * (beforeFirst ? 1 : Interpolate(timeline, time, 1)), alpha);
        return;
    }
    case TimelineType::Attachment: {
        Slot& slot = skeleton.slots[size_t(timeline.target)];
        // A name cannot be blended, so alpha is not used: the keyed attachment takes effect at
        // once, even at the start of a mix. An empty name stands for no attachment.
        const std::string& name = beforeFirst ? slot.data->attachmentName : timeline.names[KeyAt(timeline, time)];
        slot.SetAttachment(name.empty() ? nullptr : skeleton.GetAttachment(slot.data->index, name));
        return;
    }
    case TimelineType::Color:
    case TimelineType::DarkColor: {
        Slot& slot = skeleton.slots[size_t(timeline.target)];
        const bool dark = timeline.type == TimelineType::DarkColor;
        Color& color = dark ? slot.darkColor : slot.color;
        const Color& setup = dark ? slot.data->darkColor : slot.data->color;
        // Colour keys are absolute, not relative to the setup colour. Four components are read for
        // a dark colour too, though its alpha is left unchanged.
        const float target[4] = {beforeFirst ? setup.r : Interpolate(timeline, time, 0), beforeFirst ? setup.g : Interpolate(timeline, time, 1),
            beforeFirst ? setup.b : Interpolate(timeline, time, 2), beforeFirst ? setup.a : Interpolate(timeline, time, 3)};
        Move(color.r, target[0], alpha);
        Move(color.g, target[1], alpha);
        Move(color.b, target[2], alpha);
        if (!dark) Move(color.a, target[3], alpha);
        color.Clamp();
        if (dark) slot.hasDarkColor = true;
        return;
    }
    case TimelineType::DrawOrder: {
        // An order cannot be blended either: during a mix the earlier order stays until alpha
        // reaches 0.5.
        if (alpha < 0.5f) return;
        const std::vector<int32_t>* order = beforeFirst ? nullptr : &timeline.drawOrders[KeyAt(timeline, time)];
        for (size_t i = 0; i < skeleton.drawOrder.size(); ++i) {
            // A keyed order gives the slot index for each position, so it must be as long as the
            // skeleton's. No order, or an empty one, restores the slots' own order.
            skeleton.drawOrder[i] = &skeleton.slots[order == nullptr || order->empty() ? i : size_t((*order)[i])];
        }
        return;
    }
    case TimelineType::TransformMix: {
        TransformConstraint& constraint = skeleton.constraints[size_t(timeline.target)];
        const TransformConstraintData& setup = *constraint.data;
        Move(constraint.mixRotate, beforeFirst ? setup.mixRotate : Interpolate(timeline, time, 0), alpha);
        Move(constraint.mixX, beforeFirst ? setup.mixX : Interpolate(timeline, time, 1), alpha);
        Move(constraint.mixY, beforeFirst ? setup.mixY : Interpolate(timeline, time, 2), alpha);
        return;
    }
    // Events pose nothing; AnimationState::Apply sends them through FireEvents.
    case TimelineType::Event:
        return;
    }
}

// Keyed events in (from, to] of track time, each lap of a looping animation in turn.
void FireEvents(AnimationState& state, TrackEntry& entry, float from, float to)
{
    if (state.listener == nullptr || !(to > from)) return;
    const Animation& animation = *entry.animation;
    const Timeline* events = nullptr;
    for (const Timeline& timeline : animation.timelines) {
        if (timeline.type == TimelineType::Event) events = &timeline;
    }
    if (events == nullptr) return;
    const float duration = animation.duration;
    // Without looping, event times compare directly with track time, which runs on past the
    // duration, so a passed event fires again only if time moves back.
    if (!entry.loop || duration <= 0) {
        for (const Event& event : events->events) {
            if (event.time > from && event.time <= to) state.listener(&state, EventType_Event, &entry, &event);
        }
        return;
    }
    // Each lap shifts the event times by a whole duration. With duration 2, an event at 0.5 and a
    // step from 1.9 to 4.6, laps 0 to 2 give 0.5, 2.5 and 4.5; the last two fall inside and fire.
    const double firstLap = std::floor(double(from) / duration), lastLap = std::floor(double(to) / duration);
    // A long step begins 64 laps before its last: from lap 0 to lap 100 the loop runs laps 36 to
    // 100.
    for (double lap = std::max(firstLap, lastLap - MaxEventLaps); lap <= lastLap; ++lap) {
        for (const Event& event : events->events) {
            const double at = lap * duration + event.time;
            if (at > from && at <= to) state.listener(&state, EventType_Event, &entry, &event);
        }
    }
}

std::unique_ptr<TrackEntry>* TrackPlace(AnimationState& state, int32_t track)
{
    if (track < 0) return nullptr;
    if (size_t(track) >= state.tracks.size()) state.tracks.resize(size_t(track) + 1);
    return &state.tracks[size_t(track)];
}

}  // namespace

void Animation_Apply(const Animation& animation, Skeleton& skeleton, float time, float alpha)
{
    for (const Timeline& timeline : animation.timelines) ApplyTimeline(timeline, skeleton, time, alpha);
}

const Animation* Animation_Empty() { return &EmptyAnimation; }

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const
{
    // The pair is ordered: a mix set from one animation to another does not serve the way back.
    const auto found = mixes.find({from, to});
    return found == mixes.end() ? 0 : found->second;
}

bool AnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration)
{
    const Animation* a = data->FindAnimation(from);
    const Animation* b = data->FindAnimation(to);
    if (a == nullptr || b == nullptr || !std::isfinite(duration) || duration < 0) return false;
    mixes[{a, b}] = duration;
    return true;
}

float TrackEntry_AnimationTime(const TrackEntry& entry)
{
    const float duration = entry.animation == nullptr ? 0 : entry.animation->duration;
    if (duration <= 0) return 0;
    if (entry.loop) {
        // fmod keeps the sign of the track time, so a negative one needs a duration added: -0.5
        // with duration 2 gives 1.5.
        const float wrapped = std::fmod(entry.trackTime, duration);
        return wrapped < 0 ? wrapped + duration : wrapped;
    }
    return std::clamp(entry.trackTime, 0.0f, duration);
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop)
{
    std::unique_ptr<TrackEntry>* place = TrackPlace(*this, track);
    if (place == nullptr || animation == nullptr) return nullptr;
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->trackIndex = track;
    entry->loop = loop;
    if (*place != nullptr) {
        entry->mixDuration = data->GetMix((*place)->animation, animation);
        // One level of mixing is kept: the old entry's own source is dropped before the old entry
        // becomes the source of the new one.
        if (entry->mixDuration > 0) {
            (*place)->mixingFrom.reset();
            entry->mixingFrom = std::move(*place);
        }
    }
    *place = std::move(entry);
    return place->get();
}

TrackEntry* AnimationState::SetEmptyAnimation(int32_t track, float mixDuration)
{
    TrackEntry* entry = SetAnimation(track, &EmptyAnimation, false);
    if (entry == nullptr) return nullptr;
    entry->mixDuration = std::isfinite(mixDuration) && mixDuration > 0 ? mixDuration : 0;
    if (entry->mixDuration == 0) entry->mixingFrom.reset();
    return entry;
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const
{
    return track < 0 || size_t(track) >= tracks.size() ? nullptr : tracks[size_t(track)].get();
}

void AnimationState::ClearTrack(int32_t track)
{
    if (track >= 0 && size_t(track) < tracks.size()) tracks[size_t(track)].reset();
}

void AnimationState::ClearTracks() { tracks.clear(); }

void AnimationState::Update(float seconds)
{
    // A NaN or infinity added here would stay in the track time for good.
    if (!std::isfinite(seconds)) return;
    for (std::unique_ptr<TrackEntry>& entry : tracks) {
        if (entry == nullptr) continue;
        entry->trackTime += seconds;
        if (entry->mixingFrom == nullptr) continue;
        // The outgoing animation keeps playing while it fades. A mix of 0.5 is over after steps of
        // 0.25 and -0.25, and its source is then freed.
        entry->mixingFrom->trackTime += seconds;
        entry->mixTime += std::fabs(seconds);
        if (entry->mixTime >= entry->mixDuration) entry->mixingFrom.reset();
    }
}

void AnimationState::Apply(Skeleton& skeleton)
{
    // The size is read afresh each turn, because a listener may add or clear tracks during the
    // loop.
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackEntry* entry = tracks[i].get();
        if (entry == nullptr) continue;
        float alpha = 1;
        // The outgoing animation is applied in full, then the new one is blended over it: 0.1 into
        // a mix of 0.4, alpha is 0.25. The outgoing entry's events do not fire.
        if (entry->mixingFrom != nullptr && entry->mixDuration > 0) {
            Animation_Apply(*entry->mixingFrom->animation, skeleton, TrackEntry_AnimationTime(*entry->mixingFrom), 1);
            alpha = std::min(1.0f, entry->mixTime / entry->mixDuration);
        }
        Animation_Apply(*entry->animation, skeleton, TrackEntry_AnimationTime(*entry), alpha);
        // The event time follows the track time backwards too, so after a step back the events
        // passed again fire again.
        const float from = entry->eventTime, to = entry->trackTime;
        entry->eventTime = to;
        // The listener may run code; the entry is not touched after it.
        FireEvents(*this, *entry, from, to);
    }
}

}  // namespace skel
