// The script properties of tracks and keyframes, and the parameter a track's name chooses.
#include "core/arrays/array_value.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/values/value_conversion.h"
#include "sequences/model/script_classes.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_parameters.h"
#include "sequences/properties/property_support.h"
#include "sequences/properties/sequence_properties.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The cast is unchecked, so the track accessors may be attached only to objects that really are
// tracks; KeyframeOf makes the same demand for keyframes.
CSequenceBaseTrack* TrackOf(KWObjectBase* self) { return static_cast<CSequenceBaseTrack*>(self); }
Keyframe* KeyframeOf(KWObjectBase* self) { return static_cast<Keyframe*>(self); }

// A script reads -1 where there is no track, so the property answers either an object or the real
// -1.
RValue* AnswerTrackOrNone(RValue* result, CSequenceBaseTrack* track)
{
    return track != nullptr ? Property_AnswerObject(result, track) : Property_AnswerReal(result, -1);
}

// The member pointer is a template argument, so each field gets a function of its own with the
// plain signature the accessor tables need. Getters find the array index in args[0]; setters find
// the new value there and the index in args[1]. These are single values, so a read with an index
// is refused before the field is touched.
template <int32_t CSequenceBaseTrack::*Field>
RValue* GetTrackInt(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, TrackOf(self)->*Field);
}

// Replaces the whole traits value with the converted number; bits that were set before are not
// merged in.
RValue* SetTraits(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    TrackOf(self)->traits = Property_Int32(args[0]);
    return result;
}

RValue* GetTrackName(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerText(result, TrackOf(self)->name);
}

// The name decides the parameter, so setting it also rewrites subType. That is why "subType" has
// no setter in the table: a script changes it only through the name.
RValue* SetTrackName(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    CSequenceBaseTrack* track = TrackOf(self);
    SequenceText_Set(track->name, Property_Text(args[0]).c_str());
    // Must come after the text is stored, because the lookup reads track->name and would otherwise
    // work from the old name.
    track->subType = TrackParameter_SubTypeOf(track->name);
    return result;
}

// The sub-tracks form a linked list, which has no count and no access by position, so they are
// first gathered into a vector in list order. Without an index the answer is the whole array,
// otherwise a single track: with three sub-tracks, index 2 answers the last one and index 3 raises
// the error.
RValue* GetTrackTracks(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* track = TrackOf(self)->firstChild; track != nullptr; track = track->next)
        tracks.push_back(track);
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None)
        return Property_AnswerObjects(result, int32_t(tracks.size()), [&](int32_t i) { return tracks[size_t(i)]; });
    // A negative index other than ArrayIndex_None ends here too, before the conversion to size_t
    // could turn it into a huge position.
    if (index < 0 || index >= int32_t(tracks.size())) {
        ScriptError("trying to access index %d from an array with %d elements", index, int32_t(tracks.size()));
        return result;
    }
    return Property_AnswerObject(result, tracks[size_t(index)]);
}

// The track is passed twice, as the owner of the list and as the parent its new sub-tracks get.
// firstChild and lastChild go by reference, so the list is rewritten in place. The index is handed
// on unchecked for TrackList_WriteArray to judge, and its answer whether anything changed is not
// needed here.
RValue* SetTrackTracks(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    TrackList_WriteArray(args[0], PropertyIndex(args[1]), track, track, track->firstChild, track->lastChild);
    return result;
}

// "visible" reads true without an invisible tag, "enabled" without a disable tag.
template <int32_t TagType>
RValue* GetUntagged(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, TrackOf(self)->FindTag(TagType) == nullptr ? 1 : 0);
}

// The property is the inverse of the tag: writing false to "visible" adds the invisible tag, and
// writing true removes it.
template <int32_t TagType>
RValue* SetUntagged(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    CSequenceBaseTrack* track = TrackOf(self);
    const bool wanted = RValueToBool(args[0]);
    // Leaves when the tag already agrees with the wish. Writing false twice finds the tag the
    // second time, so false equals false and no second tag is allocated.
    if (wanted == (track->FindTag(TagType) == nullptr)) return result;
    if (wanted) track->RemoveTag(TagType);
    else track->SetTag(new TrackTag(TagType));
    return result;
}

// Reads 1 exactly when "linkedTrack" would answer a track instead of -1, since both ask
// Track_GetLinkedTrack.
RValue* GetLinked(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, Track_GetLinkedTrack(TrackOf(self)) != nullptr ? 1 : 0);
}

RValue* GetLinkedTrack(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return AnswerTrackOrNone(result, Track_GetLinkedTrack(TrackOf(self)));
}

// The keyframes come from the store Track_GetRootKeyframeStore finds for the track, not from a
// field of the track itself. Without a store the answer is -1, even when an index was given,
// because that test precedes the range check.
RValue* GetKeyframes(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    const CKeyFrameStore* store = Track_GetRootKeyframeStore(TrackOf(self));
    if (store == nullptr) return Property_AnswerReal(result, -1);
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None)
        return Property_AnswerObjects(result, store->count, [&](int32_t i) { return store->keyframes[i]; });
    if (index < 0 || index >= store->count) {
        ScriptError("trying to access index %d from an array with %d elements", index, store->count);
        return result;
    }
    return Property_AnswerObject(result, store->keyframes[index]);
}

// For a whole-array write the value is examined before the store, so a value that yields no
// elements returns before the missing store can raise its error. A write with an index skips both
// tests and goes straight to KeyframeStore_WriteArray, which refuses it; store may be null on that
// path.
RValue* SetKeyframes(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    const int32_t index = PropertyIndex(args[1]);
    int32_t count = 0;
    bool storageMissing = false;
    // Only whether there are elements matters here; KeyframeStore_WriteArray takes args[0] again
    // and reads the elements itself, so count and storageMissing stay unused.
    if (index == ArrayIndex_None && Property_Elements(args[0], count, storageMissing) == nullptr) return result;
    CKeyFrameStore* store = Track_GetRootKeyframeStore(TrackOf(self));
    if (index == ArrayIndex_None && store == nullptr) {
        ScriptError("Track data is corrupted");
        return result;
    }
    KeyframeStore_WriteArray(store, args[0], index);
    return result;
}

// The cast to CSequenceParameterTrack holds only because "interpolation" stands in
// ParameterTrackAccessors alone; adding it to the common rows would read past other kinds of
// track.
RValue* GetInterpolation(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, static_cast<CSequenceParameterTrack*>(self)->interpolation);
}

// Only modes 0 and 1 are stored. For another value, such as 2, the old mode stays and a line goes
// to the console, without a script error. The message prints the argument as a float, not the
// integer the test used.
RValue* SetInterpolation(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    const int32_t mode = Property_Int32(args[0]);
    if (mode != 0 && mode != 1) {
        DebugConsolePrintf("Trying to set interpolation property of track to out-of-bounds value %f\n",
            double(Property_Float(args[0])));
        return result;
    }
    static_cast<CSequenceParameterTrack*>(self)->interpolation = mode;
    return result;
}

// Serves both "mask" and "subject" through the member pointer; a part that was not set reads as
// -1.
template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field>
RValue* GetClipPart(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return AnswerTrackOrNone(result, static_cast<CSequenceClipMaskTrack*>(self)->*Field);
}

// Type ties each property to one kind of track, so a subject track cannot be stored as the mask or
// the other way round. A null result, for a value that is no track, is refused with the same
// error, so a script cannot clear a part by writing -1 although it reads -1 when empty.
template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field, int32_t Type>
RValue* SetClipPart(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    auto* part = static_cast<CSequenceBaseTrack*>(Property_ObjectOfKind(args[0], ObjectKind_SequenceTrack));
    if (part == nullptr || part->type != Type) {
        ScriptError("Attempting to set %s track to an invalid value", Type == TrackType_ClipMaskMask ? "mask" : "subject");
        return result;
    }
    static_cast<CSequenceClipMaskTrack*>(self)->*Field = part;
    // Tells the garbage collector that self now refers to part; a new reference between managed
    // objects has to be announced wherever it is stored.
    GcWriteBarrier(self, part);
    return result;
}

// The rows every kind of track shares, as a macro so that each table below is one unbroken array.
// A null setter makes the property read-only. The last row has no trailing comma, because the
// tables add their own rows after it. A property added here appears in all three tables.
#define COMMON_TRACK_ACCESSORS                                                                                    \
    {"type", GetTrackInt<&CSequenceBaseTrack::type>, nullptr}, {"name", GetTrackName, SetTrackName},                      \
        {"subType", GetTrackInt<&CSequenceBaseTrack::subType>, nullptr},                                         \
        {"traits", GetTrackInt<&CSequenceBaseTrack::traits>, SetTraits}, {"tracks", GetTrackTracks, SetTrackTracks},       \
        {"visible", GetUntagged<TrackTag_Invisible>, SetUntagged<TrackTag_Invisible>},                           \
        {"enabled", GetUntagged<TrackTag_Disable>, SetUntagged<TrackTag_Disable>}, {"linked", GetLinked, nullptr}, \
        {"linkedTrack", GetLinkedTrack, nullptr}, {"keyframes", GetKeyframes, SetKeyframes}

const NativeAccessorEntry TrackAccessors[] = {COMMON_TRACK_ACCESSORS};
const NativeAccessorEntry ParameterTrackAccessors[] = {
    COMMON_TRACK_ACCESSORS, {"interpolation", GetInterpolation, SetInterpolation}};
const NativeAccessorEntry ClipMaskTrackAccessors[] = {COMMON_TRACK_ACCESSORS,
    {"mask", GetClipPart<&CSequenceClipMaskTrack::mask>, SetClipPart<&CSequenceClipMaskTrack::mask, TrackType_ClipMaskMask>},
    {"subject", GetClipPart<&CSequenceClipMaskTrack::subject>,
        SetClipPart<&CSequenceClipMaskTrack::subject, TrackType_ClipMaskSubject>}};

#undef COMMON_TRACK_ACCESSORS

// One getter serves "frame" and "length", as the member pointer picks the field; the float is
// answered as a real.
template <float Keyframe::*Field>
RValue* GetKeyframeFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, KeyframeOf(self)->*Field);
}

template <float Keyframe::*Field>
RValue* SetKeyframeFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    KeyframeOf(self)->*Field = Property_Float(args[0]);
    return result;
}

template <bool Keyframe::*Field>
RValue* GetKeyframeBool(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, KeyframeOf(self)->*Field ? 1 : 0);
}

// Any value RValueToBool accepts can be written, but the getter answers only 1 or 0, so a script
// need not read back the number it wrote.
template <bool Keyframe::*Field>
RValue* SetKeyframeBool(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    KeyframeOf(self)->*Field = RValueToBool(args[0]);
    return result;
}

// Answers the channel keys in ascending channel order, whatever order the map visits them in, so
// an index means the same key on each read. The index is a position in that sorted list and not a
// channel number: with keys for channels 0 and 3, index 1 answers the key of channel 3.
RValue* GetTrackChannels(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    std::vector<CTrackKeyBase*> keys;
    KeyframeOf(self)->channels.ForEachLive([&](KeyChannelMap::Entry& entry) { keys.push_back(entry.value); });
    std::stable_sort(keys.begin(), keys.end(), [](const CTrackKeyBase* a, const CTrackKeyBase* b) {
        return a->channel < b->channel;
    });
    const int32_t index = PropertyIndex(args[0]);
    if (index == ArrayIndex_None)
        return Property_AnswerObjects(result, int32_t(keys.size()), [&](int32_t i) { return keys[size_t(i)]; });
    if (index < 0 || index >= int32_t(keys.size())) {
        ScriptError("trying to access index %d from an array with %d elements", index, int32_t(keys.size()));
        return result;
    }
    return Property_AnswerObject(result, keys[size_t(index)]);
}

// Replaces all channels at once. Every element is checked and collected before the map is built,
// so one bad entry leaves the keyframe with the channels it had.
RValue* SetTrackChannels(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (PropertyIndex(args[1]) != ArrayIndex_None) {
        ScriptError("Can't currently set an individual element of the channels property");
        return result;
    }
    int32_t count = 0;
    bool storageMissing = false;
    const RValue* elements = Property_Elements(args[0], count, storageMissing);
    if (storageMissing) ScriptError("Invalid array passed to channels property");
    if (elements == nullptr) return result;
    std::vector<CTrackKeyBase*> keys(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        keys[size_t(i)] = static_cast<CTrackKeyBase*>(Property_ObjectOfKind(&elements[i], ObjectKind_TrackKey));
        if (keys[size_t(i)] == nullptr) {
            ScriptError("Entry %d in array passed to channels property is not an keyframe channel", i);
            return result;
        }
    }
    KeyChannelMap channels{};
    // An empty list still asks for room for one entry, so Init is never called with 0.
    channels.Init(int32_t(std::max<size_t>(keys.size(), 1)));
    // Each key is filed under its own channel number; its position in the script's array has no
    // influence.
    for (CTrackKeyBase* key : keys) channels.Insert(key->channel, key);
    // The first and only change to the keyframe, made once nothing can be refused any more.
    KeyframeOf(self)->TakeChannels(channels);
    return result;
}

const NativeAccessorEntry KeyframeAccessors[] = {
    {"frame", GetKeyframeFloat<&Keyframe::frame>, SetKeyframeFloat<&Keyframe::frame>},
    {"length", GetKeyframeFloat<&Keyframe::length>, SetKeyframeFloat<&Keyframe::length>},
    {"stretch", GetKeyframeBool<&Keyframe::stretch>, SetKeyframeBool<&Keyframe::stretch>},
    {"disabled", GetKeyframeBool<&Keyframe::disabled>, SetKeyframeBool<&Keyframe::disabled>},
    {"channels", GetTrackChannels, SetTrackChannels},
};

}  // namespace

// The entry counts come from std::size, so a row added to a table is counted without a change
// here.
SequenceScriptClass SequenceScriptClass_Track{"SequenceTrack", "SequenceTrackPrototype", TrackAccessors,
    int32_t(std::size(TrackAccessors)), nullptr};
// Real and colour tracks share one accessor table, so a property added for one appears on the
// other; the two classes differ in their names only.
SequenceScriptClass SequenceScriptClass_RealTrack{"SequenceRealTrack", "SequenceRealTrackPrototype",
    ParameterTrackAccessors, int32_t(std::size(ParameterTrackAccessors)), nullptr};
SequenceScriptClass SequenceScriptClass_ColourTrack{"SequenceColourTrack", "SequenceColourPrototype",
    ParameterTrackAccessors, int32_t(std::size(ParameterTrackAccessors)), nullptr};
SequenceScriptClass SequenceScriptClass_ClipMaskTrack{"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
    ClipMaskTrackAccessors, int32_t(std::size(ClipMaskTrackAccessors)), nullptr};
SequenceScriptClass SequenceScriptClass_Keyframe{"SequenceKeyframe", "SequenceKeyframePrototype", KeyframeAccessors,
    int32_t(std::size(KeyframeAccessors)), nullptr};
