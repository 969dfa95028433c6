/*
 * Turns script values into sequences and tracks, and converts between sprite frame numbers and
 * head positions on a sprite-frames track. The value lookups take the object itself or a number,
 * and check objectKind before casting. Sprite_PlaceOnFramesTrack and Sprite_FirstFramesKeyframe
 * rely on SpriteFramesKeys giving either null or a store with at least one keyframe.
 */
#include "sequences/playback/sequence_value.h"

#include "core/builtins/builtin_arguments.h"
#include "core/objects/kw_object_base.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_keys.h"
#include "sequences/playback/sequence_manager.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>

CSequence* SequenceFromValue(const RValue* args, int32_t i)
{
    const RValue& value = args[i];
    switch (RValueKind(&value)) {
    case ValueKind_Object:
        // An object of another kind gives null and is not tried as an index.
        return value.object != nullptr && value.object->objectKind == ObjectKind_Sequence
                   ? static_cast<CSequence*>(value.object)
                   : nullptr;
    case ValueKind_String: return CSequenceManager::FindByName(ArgString(args, i));
    default: return CSequenceManager::GetSequence(ArgInt32(args, i));
    }
}

CSequenceBaseTrack* SequenceTrack_GetFromValue(const RValue* args, int32_t i)
{
    const RValue& value = args[i];
    if (RValueKind(&value) == ValueKind_Object)
        return value.object != nullptr && value.object->objectKind == ObjectKind_SequenceTrack
                   ? static_cast<CSequenceBaseTrack*>(value.object)
                   : nullptr;
    const auto* entry = g_TrackTable.Find(ArgInt32(args, i));
    return entry != nullptr ? entry->value : nullptr;
}

namespace {

// The keyframes of the sprite-frames track that drives a sprite's frames: its own sequence's
// first track, when that is one with keyframes.
const CKeyFrameStore* SpriteFramesKeys(int32_t spriteIndex)
{
    const CSprite* sprite = Sprite_GetByIndex(spriteIndex);
    if (sprite == nullptr || sprite->sequence == nullptr) return nullptr;
    CSequenceBaseTrack* track = sprite->sequence->firstTrack;
    if (track == nullptr || track->type != TrackType_SpriteFrames) return nullptr;
    const CKeyFrameStore* store = track->GetKeyframeStore();
    // An empty store counts as none, because callers read keyframe 0 or wrap by the count.
    return store != nullptr && store->GetCount() > 0 ? store : nullptr;
}

}  // namespace

bool Sprite_PlaceOnFramesTrack(int32_t sprite, float& index, float& headPosition)
{
    const CKeyFrameStore* store = SpriteFramesKeys(sprite);
    // Infinity and NaN have no defined conversion to an integer. Both outputs are still untouched
    // at this point.
    if (store == nullptr || !std::isfinite(index)) return false;
    const int32_t count = store->GetCount();
    // With 4 keyframes, an index of 5.25 wraps to 1.25 and picks keyframe 1. If that one starts at
    // frame 10 and is 8 long, the head lands at 0.25 * 8 + 10 = 12.
    index = FmodPositive(index, float(count));
    // A value just below the count can round up to it in single precision.
    const int32_t k = std::clamp(int32_t(index), 0, count - 1);
    const Keyframe* keyframe = store->keyframes[k];
    headPosition = (index - float(k)) * keyframe->length + keyframe->frame;
    return true;
}

// Returns false only when the first track is not a sprite-frames track. A head on no keyframe, or
// a keyframe without a fitting key, gives true with frame -1.
bool Sequence_SpriteFrameAt(const CSequence* sequence, float head, int32_t& frame)
{
    const CSequenceBaseTrack* track = sequence->firstTrack;
    if (track == nullptr || track->type != TrackType_SpriteFrames) return false;
    const CKeyFrameStore* store = track->GetKeyframeStore();
    const int32_t at = store != nullptr ? store->FindKeyframeAt(head, sequence->length) : -1;
    CTrackKeyBase* key = at >= 0 ? Keyframe_FirstKey(store->keyframes[at]) : nullptr;
    const CSpriteFramesTrackKey* frameKey = key != nullptr ? key->As<CSpriteFramesTrackKey>() : nullptr;
    frame = frameKey != nullptr ? frameKey->imageIndex : -1;
    return true;
}

bool Sprite_FirstFramesKeyframe(int32_t sprite, float& frame)
{
    const CKeyFrameStore* store = SpriteFramesKeys(sprite);
    if (store == nullptr) return false;
    // The first keyframe need not start at 0, so its own frame is read.
    frame = store->keyframes[0]->frame;
    return true;
}
