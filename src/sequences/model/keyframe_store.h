// Keyframes and keyframe stores. A keyframe covers a stretch of frames and holds one key per
// channel; a store keeps the keyframes of one keyed track (or one event list of a sequence),
// sorted by frame as the readers add them, and answers which keyframe lies under a play head and
// which ones the head crossed between two steps. A script may replace a store's keyframes with
// any list; the searches then answer what they answer but never read outside the list.
#pragma once

#include "core/collections/robin_hood_map.h"
#include "sequences/model/sequence_object.h"
#include "sequences/model/track_keys.h"

#include <cstdint>

using KeyChannelMap = IntHashMap<CTrackKeyBase*>;

class Keyframe : public CSequenceBaseClass {
public:
    explicit Keyframe(TrackKeyClass keyClass);
    ~Keyframe() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Over the keys, or for real keys over the curves they name.
    void UpdateChangeStamp() override;

    // Takes over `map`, freeing the one held before, and tells the collector of every key.
    void TakeChannels(KeyChannelMap& map);

    const TrackKeyClass keyClass;
    float frame = 0;
    float length = 0;
    bool stretch = false;
    bool disabled = false;
    KeyChannelMap channels{};
};

// The key of the first occupied slot of the channel map (map order, not the lowest channel);
// null when there is none.
CTrackKeyBase* Keyframe_FirstKey(const Keyframe* keyframe);

class CKeyFrameStore : public CSequenceBaseClass {
public:
    explicit CKeyFrameStore(TrackKeyClass keyClass);
    ~CKeyFrameStore() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void UpdateChangeStamp() override;

    int32_t GetCount() const { return count; }
    // False, changing nothing, when a keyframe exactly at `frame` exists; takes over `map`.
    bool AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyChannelMap& map);
    // Makes the store hold exactly these keyframes, in this order.
    void ReplaceKeyframes(Keyframe* const* list, int32_t listCount);

    int32_t FindKeyframeAt(float position, float sequenceLength) const;
    // The same without the rule for a head at the very end of the sequence.
    int32_t FindKeyframeUnder(float position) const;
    float GetKeyframeLength(int32_t index, float sequenceLength) const;
    bool FindKeysInSpan(float from, float to, int32_t& first, int32_t& last, float direction, bool includeBoundary,
        float boundary) const;
    // Span 1 writes first[0]/last[0], span 2 first[1]/last[1]; all four start at -1.
    bool FindKeysInRange(int32_t loopMode, float inverseStep, float sequenceLength, float from, float to,
        float direction, int32_t first[2], int32_t last[2], bool includeBoundary, bool wrapped) const;

    // Whether `position` lies in the extent of the keyframe at `index`.
    bool InExtent(int32_t index, float position) const;

    const TrackKeyClass keyClass;
    Keyframe** keyframes = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

private:
    void Reserve(int32_t wanted);
};
