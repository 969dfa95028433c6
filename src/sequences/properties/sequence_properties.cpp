/*
 * Lets scripts read and write a sequence's fields, keyframe stores and track list. Array reads
 * build new arrays that hold the live keyframe or track objects. Array writes pass through
 * KeyframeStore_WriteArray and TrackList_WriteArray, which check every entry before they change
 * anything, so a refused array leaves the old contents in place. The keyframe writer serves both
 * the sequence's own stores and the accessor shared by all stores, and the track writer serves a
 * sequence's list or, given a parent, a track's list of sub-tracks.
 */
#include "sequences/properties/sequence_properties.h"

#include "core/arrays/array_value.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/property_accessor.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/script_classes.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/properties/property_support.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

namespace {

// Unchecked, so the accessors below may only run with a sequence as self.
CSequence* SequenceOf(KWObjectBase* self) { return static_cast<CSequence*>(self); }

// Stays null until KeyframeStore_SharedAccessor first runs, then holds the one accessor for good.
KWObjectBase* sharedStoreAccessor = nullptr;

// The array is new but its elements are the store's own keyframes: editing a keyframe acts on the
// store, while adding to the array does not. The store must not be null.
RValue* AnswerKeyframes(RValue* result, const CKeyFrameStore* store)
{
    return Property_AnswerObjects(result, store->count, [&](int32_t i) { return store->keyframes[i]; });
}

template <float CSequence::*Field>
RValue* GetSequenceFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, SequenceOf(self)->*Field);
}

template <int32_t CSequence::*Field>
RValue* GetSequenceInt(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, SequenceOf(self)->*Field);
}

RValue* GetName(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerText(result, SequenceOf(self)->name);
}

RValue* SetName(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    // The temporary string is gone once this statement ends, so SetName must not hold on to the
    // pointer.
    SequenceOf(self)->SetName(Property_Text(args[0]).c_str());
    return result;
}

// A whole number in 0 .. highest, or the console line naming the property and the value.
template <int32_t CSequence::*Field, int32_t Highest>
RValue* SetBoundedInt(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    const int32_t number = Property_Int32(args[0]);
    // Highest is 2 for loopmode and 1 for playbackSpeedType. A huge number saturates in the
    // conversion and so still fails here. Refusal keeps the old value and writes a console line
    // instead of raising a script error.
    if (number < 0 || number > Highest) {
        // Only two fields use this template, so one comparison tells them apart; a third would
        // need its own name.
        const char* name = Field == &CSequence::loopMode ? "loopmode" : "playbackSpeedType";
        DebugConsolePrintf("Trying to set %s property of sequence to out-of-bounds value %f\n", name,
            double(Property_Float(args[0])));
        return result;
    }
    SequenceOf(self)->*Field = number;
    return result;
}

// Stores the number as it comes, negative ones included; SetPositive is the variant with a lower
// bound.
template <float CSequence::*Field>
RValue* SetSequenceFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    SequenceOf(self)->*Field = Property_Float(args[0]);
    return result;
}

// Negative values and NaN fall to 0.
template <float CSequence::*Field>
RValue* SetPositive(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    const float number = Property_Float(args[0]);
    // The direction of the test matters: NaN > 0 is false and gives 0, whereas number < 0 ? 0 :
    // number would let NaN through.
    SequenceOf(self)->*Field = number > 0 ? number : 0;
    return result;
}

template <CKeyFrameStore* CSequence::*Store>
RValue* GetStore(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    const CKeyFrameStore* store = SequenceOf(self)->*Store;
    // A missing store reads as the number -1, which a script can tell from the empty array of a
    // store without keyframes.
    if (store == nullptr) return Property_AnswerReal(result, -1);
    return AnswerKeyframes(result, store);
}

template <CKeyFrameStore* CSequence::*Store>
RValue* SetStore(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CKeyFrameStore* store = SequenceOf(self)->*Store;
    // A plain write needs a store, as KeyframeStore_WriteArray uses it without a check. An indexed
    // write may go on with a null store, because that function refuses the index before touching
    // it.
    if (PropertyIndex(args[1]) == ArrayIndex_None && store == nullptr) {
        ScriptError("Sequence data is corrupted");
        return result;
    }
    KeyframeStore_WriteArray(store, args[0], PropertyIndex(args[1]));
    return result;
}

// Follows the next links from firstTrack, so index 0 is the head of the list. The tracks are
// counted first because the range test and its message need the total.
RValue* GetTracks(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* track = SequenceOf(self)->firstTrack; track != nullptr; track = track->next)
        tracks.push_back(track);
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None)
        return Property_AnswerObjects(result, int32_t(tracks.size()), [&](int32_t i) { return tracks[size_t(i)]; });
    if (index < 0 || index >= int32_t(tracks.size())) {
        ScriptError("trying to access index %d from an array with %d elements", index, int32_t(tracks.size()));
        return result;
    }
    return Property_AnswerObject(result, tracks[size_t(index)]);
}

RValue* SetTracks(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CSequence* sequence = SequenceOf(self);
    // The null parent marks this as a sequence's own list. firstTrack and lastTrack are passed by
    // reference, so the writer relinks the sequence in place.
    TrackList_WriteArray(args[0], PropertyIndex(args[1]), sequence, nullptr, sequence->firstTrack,
        sequence->lastTrack);
    return result;
}

// Getter and setter of a row must name the same field, and the number in a SetBoundedInt row is
// the highest value accepted, not a count.
const NativeAccessorEntry SequenceAccessors[] = {
    {"name", GetName, SetName},
    {"loopmode", GetSequenceInt<&CSequence::loopMode>, SetBoundedInt<&CSequence::loopMode, 2>},
    {"playbackSpeed", GetSequenceFloat<&CSequence::playbackSpeed>, SetSequenceFloat<&CSequence::playbackSpeed>},
    {"playbackSpeedType", GetSequenceInt<&CSequence::playbackSpeedType>, SetBoundedInt<&CSequence::playbackSpeedType, 1>},
    {"length", GetSequenceFloat<&CSequence::length>, SetPositive<&CSequence::length>},
    {"xorigin", GetSequenceFloat<&CSequence::originX>, SetSequenceFloat<&CSequence::originX>},
    {"yorigin", GetSequenceFloat<&CSequence::originY>, SetSequenceFloat<&CSequence::originY>},
    {"volume", GetSequenceFloat<&CSequence::volume>, SetPositive<&CSequence::volume>},
    {"messageEventKeyframes", GetStore<&CSequence::messageEventKeyframes>, SetStore<&CSequence::messageEventKeyframes>},
    {"momentKeyframes", GetStore<&CSequence::momentKeyframes>, SetStore<&CSequence::momentKeyframes>},
    {"tracks", GetTracks, SetTracks},
};

RValue* GetStoreKeyframes(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    // Here self is the store itself, not a sequence. Unlike GetStore, this getter accepts an index
    // and then answers a single keyframe.
    const auto* store = static_cast<CKeyFrameStore*>(self);
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None) return AnswerKeyframes(result, store);
    if (index < 0 || index >= store->count) {
        ScriptError("trying to access index %d from an array with %d elements", index, store->count);
        return result;
    }
    return Property_AnswerObject(result, store->keyframes[index]);
}

RValue* SetStoreKeyframes(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    KeyframeStore_WriteArray(static_cast<CKeyFrameStore*>(self), args[0], PropertyIndex(args[1]));
    return result;
}

// Whether `target` is `root` or lies in the sub-track lists below it. The lists, not the parent
// fields, are what the walks follow: a track moved to another list may still head its old one.
bool SubtreeHolds(CSequenceBaseTrack* root, const CSequenceBaseTrack* target)
{
    // An explicit stack takes the place of recursion, so deeply nested tracks do not use up the
    // call stack.
    std::vector<CSequenceBaseTrack*> pending{root};
    std::unordered_set<const CSequenceBaseTrack*> seen;
    while (!pending.empty()) {
        CSequenceBaseTrack* track = pending.back();
        pending.pop_back();
        // The root is tested too, which is what refuses a track written into its own list.
        if (track == target) return true;
        // A track reached through more than one list is opened only once.
        if (!seen.insert(track).second) continue;
        for (CSequenceBaseTrack* child = track->firstChild; child != nullptr && !seen.contains(child); child = child->next)
            pending.push_back(child);
    }
    return false;
}

}  // namespace

// The row count comes from the table, so adding a property means adding a row only.
SequenceScriptClass SequenceScriptClass_Sequence{"Sequence", "SequencePrototype", SequenceAccessors,
    int32_t(std::size(SequenceAccessors)), nullptr};

// One accessor is enough for all stores because its getter and setter take the store from self. It
// is created on first use and the same object is answered afterwards.
KWObjectBase* KeyframeStore_SharedAccessor()
{
    if (sharedStoreAccessor == nullptr) {
        sharedStoreAccessor = CreatePropertyAccessor(nullptr, GetStoreKeyframes, SetStoreKeyframes);
        // The only reference here is a static pointer, which is no field of a collected object.
        // Without a root the collector could free the accessor while the pointer still names it.
        GcAddRoot(sharedStoreAccessor);
        GcRegisterRootHolder(&sharedStoreAccessor);
    }
    return sharedStoreAccessor;
}

// Replaces the whole content or nothing. The index is refused first, before store is used, and
// SetStore relies on that order.
void KeyframeStore_WriteArray(CKeyFrameStore* store, const RValue* value, int32_t index)
{
    if (index != ArrayIndex_None) {
        ScriptError("Can't currently set an individual element of the keyframes property");
        return;
    }
    int32_t count = 0;
    bool storageMissing = false;
    const RValue* elements = Property_Elements(value, count, storageMissing);
    if (elements == nullptr) return;
    // The keyframes are collected apart from the store, so a bad entry leaves it untouched: for
    // two keyframes with a number between them, the loop returns at i = 1 and nothing is replaced.
    std::vector<Keyframe*> keyframes(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        keyframes[size_t(i)] = static_cast<Keyframe*>(Property_ObjectOfKind(&elements[i], ObjectKind_Keyframe));
        if (keyframes[size_t(i)] == nullptr) {
            ScriptError("Invalid value found in keyframe array passed to keyframes property");
            return;
        }
    }
    // An empty array gets this far with count 0, and data() may then be null.
    store->ReplaceKeyframes(keyframes.data(), count);
}

// Works in two passes: the first checks the entries, the second links them through their own next
// and prev fields. False means that the list was not touched. first and last refer to the owner's
// head and tail, and parent is null for a sequence's list.
bool TrackList_WriteArray(const RValue* value, int32_t index, KWObjectBase* owner, CSequenceBaseTrack* parent,
    CSequenceBaseTrack*& first, CSequenceBaseTrack*& last)
{
    if (index != ArrayIndex_None) {
        ScriptError("Can't currently set an individual element of the tracks property");
        return false;
    }
    int32_t count = 0;
    bool storageMissing = false;
    const RValue* elements = Property_Elements(value, count, storageMissing);
    if (storageMissing) ScriptError("Invalid array passed to tracks property");
    // An empty array is not null, so it passes on and clears the list.
    if (elements == nullptr) return false;
    std::vector<CSequenceBaseTrack*> tracks(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto* track = static_cast<CSequenceBaseTrack*>(Property_ObjectOfKind(&elements[i], ObjectKind_SequenceTrack));
        if (track == nullptr) {
            ScriptError("Entry %d in array passed to tracks property is not a track", i);
            return false;
        }
        // The lists are linked through the tracks themselves: a track twice, or a track under
        // itself, would make a list without end.
        bool repeated = false;
        // Compares with the entries already accepted: in [A, B, A] the third entry matches j = 0
        // and is refused.
        for (int32_t j = 0; j < i; ++j) repeated = repeated || tracks[size_t(j)] == track;
        // The search starts at the new entry and looks for the parent. If A holds B, writing [A]
        // to B's tracks finds B below A and is refused, since the link would put A under itself. A
        // sequence is not a track, so its list needs only the test for repeats.
        if (repeated || (parent != nullptr && SubtreeHolds(track, parent))) {
            ScriptError("Entry %d in array passed to tracks property would make a cycle", i);
            return false;
        }
        tracks[size_t(i)] = track;
    }
    // A sequence's list reads back reversed; a track's keeps the array's order.
    if (parent != nullptr) std::reverse(tracks.begin(), tracks.end());
    // From here on nothing can fail, which is why the old list is dropped only now.
    first = last = nullptr;
    for (CSequenceBaseTrack* track : tracks) {
        if (parent != nullptr) track->parent = parent;
        // Each track goes in at the head, which turns the order round. For a sequence, [A, B, C]
        // becomes C, B, A with A as last. For a parent the vector was reversed to C, B, A
        // beforehand, so the list runs A, B, C with C as last.
        track->next = first;
        if (first != nullptr) first->prev = track;
        else last = track;
        // The newest track is the head and has nothing before it; the next round sets its prev
        // when another track goes in front. This also clears a link left from an earlier list.
        track->prev = nullptr;
        first = track;
        // Tells the collector that owner now refers to this track, so owner must be the object
        // whose list is being written.
        GcWriteBarrier(owner, track);
    }
    return true;
}
