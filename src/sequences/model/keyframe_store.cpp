/*
 * Builds keyframes and keeps them in a store's array, sorted by frame as they are added. The
 * pointer array and the channel maps are freed by their owners' destructors, while keys and
 * keyframes belong to the collector: the Mark methods queue them, and a write barrier follows when
 * one is linked in. Change stamps climb the same chain, each owner raising its own to the newest
 * among the things it holds.
 */
#include "sequences/model/keyframe_store.h"

#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/objects/object_prototypes.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/script_classes.h"
#include "sequences/properties/sequence_properties.h"

#include <algorithm>
#include <bit>

Keyframe::Keyframe(TrackKeyClass keyClass) : keyClass(keyClass)
{
    objectKind = ObjectKind_Keyframe;
    channels.Init(1);
    BecomeScriptClass(SequenceScriptClass_Keyframe);
}

Keyframe::~Keyframe() { channels.Free(); }

bool Keyframe::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    channels.ForEachLive([](KeyChannelMap::Entry& entry) { GcQueueForMark(entry.value, false); });
    return true;
}

void Keyframe::UpdateChangeStamp()
{
    // Entries are compared with the stamp from before the walk, because modifiedStamp itself rises
    // during it.
    const int64_t start = modifiedStamp;
    channels.ForEachLive([&](KeyChannelMap::Entry& entry) {
        CSequenceBaseClass* source = entry.value;
        // For real keys the curve named by the key's id stands in for the key as the source of
        // change; an id without a listed curve adds nothing.
        if (keyClass == TrackKeyClass::Real && entry.value != nullptr) {
            const CRealTrackKey* key = entry.value->As<CRealTrackKey>();
            source = key != nullptr ? CAnimCurveManager::GetCurve(key->curve.curveId) : nullptr;
        }
        if (source != nullptr && source->HasChangedSince(start))
            modifiedStamp = std::max(modifiedStamp, source->modifiedStamp);
    });
}

void Keyframe::TakeChannels(KeyChannelMap& map)
{
    channels.Free();
    channels = map;
    // Leaves the caller's map empty, so that the entries have the keyframe as their one owner.
    map = KeyChannelMap{};
    channels.ForEachLive([this](KeyChannelMap::Entry& entry) { GcWriteBarrier(this, entry.value); });
}

// First means first in the map's slot order, which need not be the lowest channel; null when no
// entry is live.
CTrackKeyBase* Keyframe_FirstKey(const Keyframe* keyframe)
{
    const KeyChannelMap& channels = keyframe->channels;
    for (int32_t i = 0; channels.entries != nullptr && i < channels.capacity; ++i)
        if (KeyChannelMap::IsLive(channels.entries[i])) return channels.entries[i].value;
    return nullptr;
}

CKeyFrameStore::CKeyFrameStore(TrackKeyClass keyClass) : keyClass(keyClass)
{
    objectKind = ObjectKind_KeyframeStore;
    AttachObjectPrototype(this);
    className = "SequenceKeyframeStore";
    AddObjectMember(this, "keyframes", KeyframeStore_SharedAccessor(), 7);
}

// Releases only the array of pointers; the keyframes are left to the collector.
CKeyFrameStore::~CKeyFrameStore()
{
    MemoryManager_Free(keyframes);
    keyframes = nullptr;
    count = 0;
}

bool CKeyFrameStore::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < count; ++i) GcQueueForMark(keyframes[i], false);
    return true;
}

void CKeyFrameStore::UpdateChangeStamp()
{
    const int64_t start = modifiedStamp;
    for (int32_t i = 0; i < count; ++i)
        if (keyframes[i] != nullptr && keyframes[i]->HasChangedSince(start))
            modifiedStamp = std::max(modifiedStamp, keyframes[i]->modifiedStamp);
}

void CKeyFrameStore::Reserve(int32_t wanted)
{
    if (wanted <= capacity) return;
    // Rounds up to a power of two, so 5 wanted keyframes make room for 8 and adding one at a time
    // seldom reallocates.
    capacity = int32_t(std::bit_ceil(uint32_t(wanted)));
    MemoryManager_ReallocPtr(keyframes, sizeof(Keyframe*) * uint64_t(capacity), __FILE__, __LINE__);
}

// A frame already present returns false before anything is changed, and the map then still belongs
// to the caller.
bool CKeyFrameStore::AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyChannelMap& map)
{
    // Every frame that is a number lies in frame order (one that is not stays where it was put and
    // equals nothing), so a frame above the last one equals none and goes at the end: a track read
    // from a data file, in frame order, then takes no walk per keyframe.
    const bool aboveAll = count > 0 && keyframes[count - 1]->frame < frame;
    if (!aboveAll)
        for (int32_t i = 0; i < count; ++i)
            if (keyframes[i]->frame == frame) return false;
    Reserve(count + 1);
    int32_t at = aboveAll ? count : 0;
    while (at < count && !(keyframes[at]->frame > frame)) ++at;
    // Copies from the back because the ranges overlap. Adding 15 to frames 0, 10 and 20 gives at =
    // 2, and 20 moves to slot 3 first.
    std::copy_backward(keyframes + at, keyframes + count, keyframes + count + 1);
    ++count;
    Keyframe* keyframe = new Keyframe(keyClass);
    keyframe->frame = frame;
    keyframe->length = length;
    keyframe->stretch = stretch;
    keyframe->disabled = disabled;
    keyframe->TakeChannels(map);
    keyframes[at] = keyframe;
    GcWriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    MarkChanged();
    return true;
}

// Takes the list as it stands, without sorting it, dropping equal frames or marking the store
// changed; the searches and AddKeyframe expect frame order.
void CKeyFrameStore::ReplaceKeyframes(Keyframe* const* list, int32_t listCount)
{
    Reserve(listCount);
    count = listCount;
    for (int32_t i = 0; i < listCount; ++i) {
        keyframes[i] = list[i];
        GcWriteBarrier(this, list[i]);
    }
}
