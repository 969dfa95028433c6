// The sequence builtins: scripts create, destroy and query sequences, read and set their head
// fields, walk their tracks and keyframes, make tracks, keyframes and keys of a type, list the
// objects a sequence creates and override them in a playing instance. A sequence is named by its
// struct, its name or its id, a track by its struct or its id. Sequences loaded from the game data
// are never destroyed by a script.
#include "core/arrays/array_results.h"
#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_keys.h"
#include "sequences/model/track_path.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_objects.h"
#include "sequences/playback/sequence_value.h"
#include "shell/asset_builtins/builtin_checks.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "stdlib/containers/ds_map_producers.h"

#include <string>
#include <vector>

namespace {

// Lets scripts read, edit, build and destroy sequences, their tracks and their keys. A builtin
// presets its failure answer, checks the argument count where it takes arguments, resolves
// argument 0 to a sequence or track, and only then replaces the answer. GetterSequence and
// GetterTrack join the count check and the lookup for one-argument builtins. Lists come back as
// arrays of ids, a keyframe as a ds map, and newly made objects as structs. The rows are split
// into three tables because Resource_Register places animation curve rows between them.
void AppendNumber(RValue& array, double number)
{
    const RValue value = RValue_Real(number);
    ArrayAppend(&array, &value);
}

void F_SequenceLength(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The four head setters answer -1 on success as well, so a script cannot use the answer to
    // tell whether the sequence was found.
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "sequence_length")) return;
    CSequence* sequence = SequenceFromValue(args, 0);
    if (sequence == nullptr) return;
    const int32_t length = ArgInt32(args, 1);
    // Anything below 1 becomes 0: -5 and 0 both store 0.0, while 60 stores 60.0.
    sequence->length = length < 1 ? 0.0f : float(length);
    // Called after the field is written, so that whatever reacts to the change finds the new
    // value.
    sequence->MarkChanged();
}

void F_SequenceFps(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "sequence_fps")) return;
    CSequence* sequence = SequenceFromValue(args, 0);
    if (sequence == nullptr) return;
    const float speed = ArgFloat(args, 1);
    // Written as a test for greater than zero so that a NaN also ends up as 0: comparisons with
    // NaN are false. Negative speeds become 0 too, so the setter cannot store a backward speed.
    sequence->playbackSpeed = speed > 0 ? speed : 0.0f;
    sequence->MarkChanged();
}

void F_SequenceLoopMode(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "sequence_loopmode")) return;
    CSequence* sequence = SequenceFromValue(args, 0);
    if (sequence == nullptr) return;
    // The mode is stored as given, without a range check here.
    sequence->loopMode = ArgInt32(args, 1);
    sequence->MarkChanged();
}

void F_SequenceName(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "sequence_name")) return;
    CSequence* sequence = SequenceFromValue(args, 0);
    // The name is converted only once the sequence is found, so a wrong type in argument 1 goes
    // unnoticed for a missing sequence.
    if (sequence != nullptr) sequence->SetName(ArgString(args, 1));
}

// The sequence of a one-argument getter; null after the count message or when none.
CSequence* GetterSequence(int argc, const RValue* args, const char* builtin)
{
    // The count is checked before args[0] is touched, so a call without arguments does not read
    // past the list. The builtin's name is passed in for the message.
    return CountIs(argc, 1, builtin) ? SequenceFromValue(args, 0) : nullptr;
}

void F_SequenceGetLength(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    // The preset -1 stays when the helper gives null. The length setter stores nothing below 0, so
    // a length set by a script cannot be mistaken for that failure answer.
    if (const CSequence* sequence = GetterSequence(argc, args, "sequence_get_length")) result = RValue_Real(sequence->length);
}

void F_SequenceGetFps(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (const CSequence* sequence = GetterSequence(argc, args, "sequence_get_fps"))
        result = RValue_Real(sequence->playbackSpeed);
}

void F_SequenceGetLoopMode(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    // Here -1 is ambiguous: sequence_loopmode stores its argument unchecked, so -1 may be the
    // stored mode or the sign of a missing sequence.
    if (const CSequence* sequence = GetterSequence(argc, args, "sequence_get_loopmode"))
        result = RValue_Real(sequence->loopMode);
}

void F_SequenceGetName(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    // A sequence without a name answers an empty string, which keeps it apart from the number -1
    // for a missing sequence.
    if (const CSequence* sequence = GetterSequence(argc, args, "sequence_get_name"))
        RValueSetString(&result, sequence->name != nullptr ? sequence->name : "");
}

// A new array of the ids of a list of tracks, in list order.
void AnswerTrackIds(RValue& result, const CSequenceBaseTrack* first)
{
    // The array is made before the walk, so an empty list answers an empty array and not the
    // failure number already in the result.
    CreateArray(&result, 0);
    // Follows the sibling links only. Child tracks are not included; a script reaches them one
    // level at a time through sequence_track_get_tracks. Two top tracks with ids 4 and 9 give [4,
    // 9], whatever lies below them.
    for (const CSequenceBaseTrack* track = first; track != nullptr; track = track->next) AppendNumber(result, track->trackId);
}

void F_SequenceGetTracks(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    // A script must be ready for two kinds of answer: an array when the sequence exists, the
    // number -1 when it does not.
    if (const CSequence* sequence = GetterSequence(argc, args, "sequence_get_tracks")) AnswerTrackIds(result, sequence->firstTrack);
}

// The track of a one-argument getter; null after the count message or when none.
CSequenceBaseTrack* GetterTrack(int argc, const RValue* args, const char* builtin)
{
    // The track counterpart of GetterSequence: the count check comes first and guards the read of
    // args[0].
    return CountIs(argc, 1, builtin) ? SequenceTrack_GetFromValue(args, 0) : nullptr;
}

void F_SequenceTrackGetName(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    // A missing name becomes an empty string, as for sequences, so the number -1 still means that
    // no track was found.
    if (const CSequenceBaseTrack* track = GetterTrack(argc, args, "sequence_track_get_name"))
        RValueSetString(&result, track->name != nullptr ? track->name : "");
}

void F_SequenceTrackGetType(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (const CSequenceBaseTrack* track = GetterTrack(argc, args, "sequence_track_get_type")) result = RValue_Real(track->type);
}

void F_SequenceTrackGetAnimCurves(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    const CSequenceBaseTrack* track = GetterTrack(argc, args, "sequence_track_get_animcurves");
    if (track == nullptr) return;
    // Made only once the track is known, so a missing track keeps -1 while a track without curves
    // gives an empty array.
    CreateArray(&result, 0);
    // Lists the curves embedded in this track itself. Curves that keys take from the shared curve
    // table do not appear here.
    for (int32_t i = 0; i < track->ownedCurveCount; ++i) AppendNumber(result, track->ownedCurves[i]->id);
}

void F_SequenceTrackGetNumKeyframes(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The failure answer is 0, not -1, so a missing track looks the same as one without keyframes.
    result = RValue_Real(0);
    if (CSequenceBaseTrack* track = GetterTrack(argc, args, "sequence_track_get_numkeyframes"))
        result = RValue_Real(track->GetNumKeyframes());
}

// The curve a real key names: among the curves of the track whose store holds it when the key
// says its curve is embedded, else in the curve table; -1 when there is none.
double CurveIndexOf(const CRealTrackKey& key, const CSequenceBaseTrack* owner)
{
    // A curve id of -1 means the key uses no curve, so neither lookup is made.
    if (key.curve.curveId == -1) return -1;
    // The flag decides where the id has a meaning. An embedded curve is searched for only on the
    // owner and a shared one only in the table; a miss in one place is not retried in the other.
    const CAnimCurve* curve = key.curve.hasEmbeddedCurve != 0 ? owner->FindOwnedCurve(key.curve.curveId)
                                                              : CAnimCurveManager::GetCurve(key.curve.curveId);
    // The answer comes from the curve that was found, not from the key, so a key whose id no
    // longer leads to a curve gives -1.
    return curve != nullptr ? curve->id : -1;
}

// Appends the entries of the key's own data, by the track's type; false for a type that gives no
// map. A keyframe without keys gives the common entries only.
bool AppendKeyEntries(std::vector<DsMapEntry>& entries, int32_t type, CTrackKeyBase* key, const CSequenceBaseTrack* owner)
{
    // An entry is a name, a number and a text; the text is null for numbers, and the number is 0
    // for texts. A null key, or one for which As gives null, adds nothing but still returns true,
    // so the caller makes a map with the common entries.
    switch (type) {
    case TrackType_Graphic:
        if (auto* graphic = key != nullptr ? key->As<CGraphicTrackKey>() : nullptr)
            entries.push_back({"sprite_index", double(graphic->spriteIndex), nullptr});
        return true;
    case TrackType_Audio:
        if (auto* audio = key != nullptr ? key->As<CAudioTrackKey>() : nullptr) {
            entries.push_back({"sound_index", double(audio->soundIndex), nullptr});
            entries.push_back({"emitter_index", double(audio->emitterIndex), nullptr});
            entries.push_back({"mode", double(audio->playbackMode), nullptr});
        }
        return true;
    case TrackType_Real:
        if (auto* real = key != nullptr ? key->As<CRealTrackKey>() : nullptr) {
            entries.push_back({"value", double(real->value), nullptr});
            // The key alone cannot settle this entry: an embedded curve has to be looked up on the
            // track that owns the key's store, which is why owner is passed down to here.
            entries.push_back({"curve_index", CurveIndexOf(*real, owner), nullptr});
        }
        return true;
    case TrackType_Colour:
        if (auto* colour = key != nullptr ? key->As<CColorTrackKey>() : nullptr)
            entries.push_back({"value", double(colour->colour), nullptr});
        return true;
    case TrackType_Bool:
        if (auto* truth = key != nullptr ? key->As<CBoolTrackKey>() : nullptr)
            entries.push_back({"value", truth->value != 0 ? 1.0 : 0.0, nullptr});
        return true;
    case TrackType_String:
        // A key without text gives an empty string, because a null third field would mark the
        // entry as a number.
        if (auto* text = key != nullptr ? key->As<CStringTrackKey>() : nullptr)
            entries.push_back({"value", 0, text->value != nullptr ? text->value : ""});
        return true;
    case TrackType_Sequence:
        if (auto* nested = key != nullptr ? key->As<CSequenceTrackKey>() : nullptr)
            entries.push_back({"sequence_index", double(nested->sequence), nullptr});
        return true;
    case TrackType_Instance:
        if (auto* instance = key != nullptr ? key->As<CInstanceTrackKey>() : nullptr)
            entries.push_back({"object_index", double(instance->objectIndex), nullptr});
        return true;
    case TrackType_Text:
        if (auto* text = key != nullptr ? key->As<CTextTrackKey>() : nullptr) {
            entries.push_back({"text", 0, text->text != nullptr ? text->text : ""});
            // Only a stored 1 counts as wrapping; other values are reported as 0.
            entries.push_back({"wrap", text->wrap == 1 ? 1.0 : 0.0, nullptr});
            // Both alignments share one number: bits 8 to 15 are the vertical one and bits 0 to 7
            // the horizontal one. A stored 0x0201 gives alignmentV 2 and alignmentH 1. The masks
            // keep higher bits out of the entries.
            entries.push_back({"alignmentV", double((text->alignment >> 8) & 0xFF), nullptr});
            entries.push_back({"alignmentH", double(text->alignment & 0xFF), nullptr});
            entries.push_back({"font_index", double(text->fontIndex), nullptr});
        }
        return true;
    // A track type with keys needs a case of its own above; without one,
    // sequence_track_get_keyframe answers -1 for its keyframes even when they exist.
    default: return false;
    }
}

void F_SequenceTrackGetKeyframe(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "sequence_track_get_keyframe")) return;
    CSequenceBaseTrack* track = SequenceTrack_GetFromValue(args, 0);
    const int32_t index = ArgInt32(args, 1);
    // Tested after both arguments are converted. A negative index must stop here, since the test
    // further down checks only the upper end.
    if (track == nullptr || index < 0) return;
    // Keyframes are read from the link root's store, not from the track the script named. The root
    // is also the track on which embedded curves are searched for, so the two must stay the same
    // object.
    CSequenceBaseTrack* owner = Track_GetLinkRoot(track);
    const CKeyFrameStore* store = owner->GetKeyframeStore();
    // The tests depend on their order: the store before its count, and the count before the slot.
    // With a count of 3, indices 0 to 2 reach the slot test and 3 answers -1.
    if (store == nullptr || index >= store->count || store->keyframes[index] == nullptr) return;
    const Keyframe* keyframe = store->keyframes[index];
    // These four entries describe the keyframe itself and are present whatever the track type.
    // Flags are given as 1 or 0.
    std::vector<DsMapEntry> entries = {{"key", double(keyframe->frame), nullptr},
        {"length", double(keyframe->length), nullptr}, {"stretch", keyframe->stretch ? 1.0 : 0.0, nullptr},
        {"disabled", keyframe->disabled ? 1.0 : 0.0, nullptr}};
    // The entries are complete before a map is made, so a type without a map leaves none behind.
    // Only the first key is described; other keys of the keyframe do not appear.
    if (!AppendKeyEntries(entries, track->type, Keyframe_FirstKey(keyframe), owner)) return;
    // The answer is the id of a new map on each call. No record of it is kept here, so the script
    // is the one holding it.
    result = RValue_Real(CreateDsMap(entries));
}

void F_SequenceTrackGetTracks(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // A missing track answers 0 here, where sequence_get_tracks answers -1. A track without
    // children gives an empty array, so the kind of the answer tells the two cases apart.
    result = RValue_Real(0);
    if (const CSequenceBaseTrack* track = GetterTrack(argc, args, "sequence_track_get_tracks"))
        AnswerTrackIds(result, track->firstChild);
}

// The argument counts repeat the ones the functions check with CountIs, so the two places must be
// changed together. All rows are for the new runtime only, and their order decides the order of
// registration.
constexpr ResourceBuiltin SequenceQueryRows[] = {
    {"sequence_length", F_SequenceLength, 2, true},
    {"sequence_fps", F_SequenceFps, 2, true},
    {"sequence_loopmode", F_SequenceLoopMode, 2, true},
    {"sequence_name", F_SequenceName, 2, true},
    {"sequence_get_length", F_SequenceGetLength, 1, true},
    {"sequence_get_fps", F_SequenceGetFps, 1, true},
    {"sequence_get_loopmode", F_SequenceGetLoopMode, 1, true},
    {"sequence_get_name", F_SequenceGetName, 1, true},
    {"sequence_get_tracks", F_SequenceGetTracks, 1, true},
    {"sequence_track_get_name", F_SequenceTrackGetName, 1, true},
    {"sequence_track_get_type", F_SequenceTrackGetType, 1, true},
    {"sequence_track_get_animcurves", F_SequenceTrackGetAnimCurves, 1, true},
    {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumKeyframes, 1, true},
    {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2, true},
    {"sequence_track_get_tracks", F_SequenceTrackGetTracks, 1, true},
};

void F_SequenceCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(-1);
    CSequence* sequence = CSequenceManager::CreateSequence();
    if (sequence == nullptr) return ScriptError("sequence_create() - could not create new sequence");
    // The script gets the struct itself, not an id. The same struct can be passed back as argument
    // 0 of the other builtins.
    result = ObjectValue(sequence);
}

void F_SequenceDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountOneOrGoOn(argc, "sequence_destroy() - requires a sequence ID or object")) return;
    CSequence* sequence = SequenceFromValue(args, 0);
    // The null test must come before the read of fromData below. Both refusals raise a script
    // error.
    if (sequence == nullptr) return ScriptError("sequence_destroy() - specified sequence not valid");
    if (sequence->fromData) return ScriptError("sequence_destroy() - can't delete a sequence created in the IDE");
    // The result is still -1 after a successful destroy, so success shows only in the absence of
    // an error.
    CSequenceManager::FreeSequence(sequence);
}

void F_SequenceGet(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountOneOrGoOn(argc, "sequence_get() - requires a sequence ID")) return;
    CSequence* sequence = SequenceFromValue(args, 0);
    if (sequence == nullptr) return ScriptError("sequence_get() - specified sequence not valid");
    // A struct, name or id that finds a sequence leads to its struct, so this also converts an id
    // into something whose fields a script can use.
    result = ObjectValue(sequence);
}

// Names are not looked up: a text goes through ArgInt32 and its type error.
void F_SequenceExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    // The only path that leaves -1 as the answer; past this point the answer is 1 or 0.
    if (argc != 1) return ScriptError("sequence_exists() - requires a sequence ID or struct");
    bool exists = false;
    // The order of tests matters: the object must be non-null before its kind is read, and the
    // kind must match before the cast is valid. IsSequence then asks the manager about that
    // struct. An object of another kind answers 0 and does not go on to the number conversion.
    if (RValueKind(&args[0]) == ValueKind_Object)
        exists = args[0].object != nullptr && args[0].object->objectKind == ObjectKind_Sequence &&
                 CSequenceManager::IsSequence(static_cast<const CSequence*>(args[0].object));
    else exists = CSequenceManager::GetSequence(ArgInt32(args, 0)) != nullptr;
    result = RValue_Real(exists ? 1 : 0);
}

// Kept apart from the query rows because the curve query rows are registered between the two
// tables.
constexpr ResourceBuiltin SequenceTableRows[] = {
    {"sequence_create", F_SequenceCreate, 0, true},
    {"sequence_destroy", F_SequenceDestroy, 1, true},
    {"sequence_get", F_SequenceGet, 1, true},
    {"sequence_exists", F_SequenceExists, 1, true},
};

// The key class of a type code for keyframes and keys: the keyed track types' and the two event
// kinds a sequence keeps; Base for every code that has neither.
TrackKeyClass KeyClassOfCode(int32_t code)
{
    // The two event codes are settled first and do not reach Track_KeyClass, which is asked about
    // the remaining codes.
    if (code == 15) return TrackKeyClass::MessageEvent;
    if (code == 16) return TrackKeyClass::MomentEvent;
    return Track_KeyClass(code);
}

void F_SequenceKeyframeNew(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountOneOrGoOn(argc, "sequencekeyframe_new() - requires a type parameter")) return;
    const TrackKeyClass keyClass = KeyClassOfCode(ArgInt32(args, 0));
    // Base is the sign of an unsupported code, so it must be refused before the constructor runs;
    // otherwise the script would get a keyframe with no usable key class.
    if (keyClass == TrackKeyClass::Base) return ScriptError("Unsupported keyframe type");
    result = ObjectValue(new Keyframe(keyClass));
}

void F_SequenceKeyframeDataNew(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountOneOrGoOn(argc, "sequencekeyframedata_new() - requires a type parameter")) return;
    const TrackKeyClass keyClass = KeyClassOfCode(ArgInt32(args, 0));
    if (keyClass == TrackKeyClass::Base) return ScriptError("Unsupported keyframe type");
    // Makes a single key, where sequence_keyframe_new makes the keyframe that holds keys. Both go
    // through KeyClassOfCode, so they accept the same codes.
    result = ObjectValue(TrackKey_Create(keyClass));
}

void F_SequenceTrackNew(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountOneOrGoOn(argc, "sequencetrack_new() - requires a type parameter")) return;
    // The code goes straight to Track_Create, without KeyClassOfCode: this is a track type, and
    // the event codes 15 and 16 get no special handling here. Null means the type is not
    // supported.
    CSequenceBaseTrack* track = Track_Create(ArgInt32(args, 0));
    if (track == nullptr) return ScriptError("Unsupported track type");
    result = ObjectValue(track);
}

void F_SequenceGetObjects(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    const CSequence* sequence = GetterSequence(argc, args, "sequence_get_objects");
    if (sequence == nullptr) return;
    // Made before collecting, so a sequence that creates no objects gives an empty array, while -1
    // is kept for a missing sequence.
    CreateArray(&result, 0);
    for (int32_t object : Sequence_CollectObjects(sequence)) AppendNumber(result, object);
}

// The sequence stays on the track path while the override walks its tracks, and leaves it however
// the walk ends.
struct TrackPathEntry {
    // Explicit, so that a plain pointer is not turned into an entry by accident, which would push
    // and pop the path unseen.
    explicit TrackPathEntry(void* object) { TrackPath_Push(object); }
    // Pops whatever is on top, so entries must end in the reverse order of their creation; block
    // scope ensures that for local variables.
    ~TrackPathEntry() { TrackPath_Pop(); }
    // A copy would pop a second time for a single push and take away an entry that belongs to
    // someone else.
    TrackPathEntry(const TrackPathEntry&) = delete;
    TrackPathEntry& operator=(const TrackPathEntry&) = delete;
};

// The instances of one object in a playing sequence instance give way to the replacement: an
// object index up to 9999, above it an existing instance's id.
void F_SequenceInstanceOverrideObject(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 3, "sequence_instance_override_object")) return;
    const RValue& value = args[0];
    // Only a sequence instance struct is accepted, not an id or a name. The kind is read after the
    // null test and before the cast, which is valid only for a matching kind.
    CSequenceInstance* instance = RValueKind(&value) == ValueKind_Object && value.object != nullptr &&
                                          value.object->objectKind == ObjectKind_SequenceInstance
                                      ? static_cast<CSequenceInstance*>(value.object)
                                      : nullptr;
    // The instance holds an index, not a pointer, so the sequence is looked up afresh. If it no
    // longer exists, the call ends with the same error as for a wrong argument.
    CSequence* sequence = instance != nullptr ? CSequenceManager::GetSequence(instance->sequenceIndex) : nullptr;
    if (sequence == nullptr)
        return ScriptError("sequence_instance_override_object() - specified sequence instance is not valid");
    // Both numbers are converted before the sequence goes on the track path, so a conversion error
    // happens while the path is still unchanged.
    const int32_t object = ArgInt32(args, 1);
    const int32_t replacement = ArgInt32(args, 2);
    // The entry needs a name: an unnamed temporary would be destroyed at the end of this statement
    // and pop the sequence before the walk starts.
    TrackPathEntry entry(sequence);
    // The walk starts at the first top-level track. The result keeps its -1, since the builtin has
    // no answer of its own.
    instance->CreateTrackInstances(sequence->firstTrack, object, replacement, -1);
}

// Registered last of the three tables, after the curve table rows. sequence_get_objects is here
// and not among the query rows, so moving it there would change the index of the builtins in
// between.
constexpr ResourceBuiltin ObjectRows[] = {
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1, true},
    {"sequence_keyframedata_new", F_SequenceKeyframeDataNew, 1, true},
    {"sequence_track_new", F_SequenceTrackNew, 1, true},
    {"sequence_get_objects", F_SequenceGetObjects, 1, true},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3, true},
};

}  // namespace

// Three spans, because Resource_Register puts AnimCurveQueryBuiltins after the first and
// AnimCurveTableBuiltins after the second. Joining them would change the builtin indices. The
// extern declarations in the header give these const objects external linkage.
const ResourceRows SequenceQueryBuiltins = SequenceQueryRows;
const ResourceRows SequenceTableBuiltins = SequenceTableRows;
const ResourceRows SequenceObjectBuiltins = ObjectRows;
