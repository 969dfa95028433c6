// Animations applied to a posed skeleton, mix durations between animations, and the animation
// state: tracks of entries, each with its track time and, while a mix runs, the entry it mixes
// from. Updates may be negative: track time moves back (wrapping on looping tracks when
// applied), keyed events fire only for time that moved forward, and a mix always progresses by
// the step's magnitude.
#pragma once

#include "sprites/skeleton_kit/kit_skeleton.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace skel {

// Applies the animation at `time` seconds (already wrapped or clamped), moving every keyed
// value `alpha` of the way from its current value to the keyed one.
void Animation_Apply(const Animation& animation, Skeleton& skeleton, float time, float alpha);
// The animation every empty entry plays: no timelines, no duration.
const Animation* Animation_Empty();

struct AnimationStateData {
    explicit AnimationStateData(const SkeletonData* skeletonData) : data(skeletonData) {}
    const SkeletonData* data;
    std::map<std::pair<const Animation*, const Animation*>, float> mixes;
    float GetMix(const Animation* from, const Animation* to) const;  // 0 when none was set
    // False (nothing stored) when either name is not an animation of the data or the duration
    // is not a finite number of 0 or more.
    bool SetMixByName(const std::string& from, const std::string& to, float duration);
};

struct TrackEntry {
    const Animation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = false;
    float trackTime = 0;
    float mixDuration = 0;
    float mixTime = 0;
    float eventTime = -1e-30f;  // track time up to which keyed events have fired: just before 0 at first
    std::unique_ptr<TrackEntry> mixingFrom;
};

enum EventType : int32_t { EventType_Start, EventType_Interrupt, EventType_End, EventType_Complete, EventType_Dispose, EventType_Event };

struct AnimationState;
using AnimationStateListener = void (*)(AnimationState* state, int32_t type, TrackEntry* entry, const Event* event);

struct AnimationState {
    explicit AnimationState(AnimationStateData* stateData) : data(stateData) {}
    AnimationStateData* data;
    std::vector<std::unique_ptr<TrackEntry>> tracks;
    AnimationStateListener listener = nullptr;
    void* rendererObject = nullptr;

    // The new entry mixes from the track's current one for the state data's mix duration; with a
    // duration of 0 the old entry is dropped at once.
    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    TrackEntry* SetEmptyAnimation(int32_t track, float mixDuration);
    TrackEntry* GetCurrent(int32_t track) const;
    void ClearTrack(int32_t track);
    void ClearTracks();
    void Update(float seconds);
    // Poses the skeleton from every track in order; keyed events crossed since the last apply
    // reach the listener during the call.
    void Apply(Skeleton& skeleton);
};

// The entry's time within its animation: wrapped when looping, else held to 0..duration.
float TrackEntry_AnimationTime(const TrackEntry& entry);

}  // namespace skel
