// The script properties of sequences and keyframe stores, and the array writes they share with
// the track properties: a list of keyframes into a store, a list of tracks into a sequence's or a
// track's list.
#pragma once

#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

class CKeyFrameStore;
class CSequenceBaseTrack;

// The accessor every store's "keyframes" member holds; made on first use and kept as a root.
KWObjectBase* KeyframeStore_SharedAccessor();

// Makes the store hold the keyframes of the array, in its order; refuses an index and any element
// that is no keyframe, with the script error, changing nothing.
void KeyframeStore_WriteArray(CKeyFrameStore* store, const RValue* value, int32_t index);

// Makes the list headed by `first` (and ended by `last`) the tracks of the array. `parent` is the
// track whose sub-tracks these are, or null for a sequence's list, which puts the last element at
// its head; a track's list keeps the array's order and becomes each element's parent. An array
// holding a track twice, or putting a track under itself or one of its own sub-tracks, is refused
// with the script error, changing nothing. Returns whether the list changed.
bool TrackList_WriteArray(const RValue* value, int32_t index, KWObjectBase* owner, CSequenceBaseTrack* parent,
    CSequenceBaseTrack*& first, CSequenceBaseTrack*& last);
