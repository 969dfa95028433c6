// The sequence and animation-curve builtins on a game with a stored sequence and a stored curve:
// head fields read and set, counts and missing objects answered with their defaults, tracks,
// keyframes and keys made by type code, keyframes described as maps per track type, the objects a
// sequence creates (nested and self-reaching sequences), instances overridden in a playing
// sequence instance, and curves and channels looked up and evaluated.
#include "asset_test_support.h"

#include "core/arrays/array_results.h"
#include "core/arrays/array_value.h"
#include "core/gc/garbage_collector.h"
#include "error_capture.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_keys.h"
#include "sequences/model/track_path.h"
#include "sequences/playback/sequence_manager.h"
#include "sequences/playback/sequence_world.h"
#include "stdlib/containers/ds_map.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// These numbers are used in three ways: as the object index inside instance keys, as the
// replacement argument of an override, and as the lookup key of the map that Entries() returns.
// They must therefore stay distinct and name objects of the loaded game.
constexpr int32_t HeroObject = 0, WallTrackObject = 1, SidekickObject = 2;

class SequenceBuiltins : public AssetBuiltinTest {
protected:
    // The base fixture is set up first, then a game with exactly one sequence and one curve is
    // loaded. Each therefore lands in slot 0, which is why the tests reach them as R(0), while
    // R(40) names neither.
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        Game game = AssetGame();
        // The stored sequence holds only a graphic track, so a listing of the objects it creates
        // comes back empty; the object listing test relies on that.
        datafile::SequenceTrack graphic{.type = datafile::SequenceTrackType::Graphic, .name = "sprite"};
        graphic.keyframes = {datafile::SequenceKeyframe{.frame = 0, .length = 10, .channels = {1}}};
        game.sequences = {datafile::Sequence{.name = "seq_intro", .length = 30, .tracks = {graphic}}};
        // Two points make each channel a straight line over 0 to 1: "x" climbs from 0 to 1 and "y"
        // drops from 1 to 0. At 0.25 they must give 0.25 and 0.75, so mixing up the channels is
        // noticed at once. The order matters too, since "y" is looked up as position 1.
        datafile::AnimCurveChannel rising{.name = "x", .points = {{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}}};
        datafile::AnimCurveChannel falling{.name = "y", .points = {{0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}};
        game.animCurves = {datafile::AnimCurve{.name = "curve_ease", .channels = {rising, falling}}};
        LoadGame(game);
        // Instances that a playing sequence creates need a current room, and TearDown() removes
        // them from this same room.
        CurrentRoom = &room;
    }

    // Collected instances go first, while the base fixture and its room are still up. The
    // sequence, curve and track tables are global and are emptied last, so nothing made by one
    // test shifts the ids the next one expects.
    void TearDown() override
    {
        for (int32_t id : made) {
            // The id is looked up again because an override may already have destroyed an instance
            // collected earlier; such an id finds nothing and is skipped.
            if (CInstance* instance = Instance_FindById(id)) {
                // The instance leaves the room's lists before it is freed, so no list is left
                // pointing at released memory.
                room.RemoveInstance(instance, true);
                instance->Free(false);
            }
        }
        AssetBuiltinTest::TearDown();
        CSequenceManager::Clear();
        // MadeSequencesAndCurvesAreDestroyed expects its first made curve to get id 1, which holds
        // only when curves from earlier tests are gone.
        CAnimCurveManager::FreeAll();
        TrackTable_Reset();
    }

    // Builds the script value by hand around a pointer the test already has. Nothing is counted or
    // copied, so the value is only good while the object lives.
    static RValue Struct(KWObjectBase* object) { return RValue{.object = object, .flags = 0, .kind = ValueKind_Object}; }

    // Adds a keyframe with a single key in channel 0 and hands the same key back with its own
    // type. Callers go on to set its fields after the insertion, which works because the store
    // keeps this very object. The track must be of a keyed type, since GetKeyframeStore() is null
    // for the others.
    template <typename Key>
    static Key* AddKey(CSequenceBaseTrack* track, float frame, Key* key)
    {
        KeyChannelMap channels{};
        channels.Init(1);
        // The key's own channel number and the number it is filed under in the map have to agree.
        key->channel = 0;
        channels.Insert(0, key);
        // The fixed arguments are a length of 5, stretched, and not disabled. They are what the
        // "common" entries of the description test spell out, so changing them here means changing
        // them there.
        track->GetKeyframeStore()->AddKeyframe(frame, 5, true, false, channels);
        return key;
    }

    // Gives each object its own keyframe at frames 0, 1, 2 and so on. An index of -1 is stored
    // like any other and makes a key that names no object.
    static CSequenceBaseTrack* InstanceTrack(std::initializer_list<int32_t> objects)
    {
        CSequenceBaseTrack* track = Track_Create(TrackType_Instance);
        float frame = 0;
        for (int32_t object : objects) {
            auto* key = new CInstanceTrackKey;
            key->objectIndex = object;
            AddKey(track, frame++, key);
        }
        return track;
    }

    // Keys refer to sequences by index, not by pointer. A sequence can thus be nested in itself,
    // or in one whose tracks are not set yet, which the self-reaching test needs.
    static CSequenceBaseTrack* SequenceTrack(std::initializer_list<const CSequence*> sequences)
    {
        CSequenceBaseTrack* track = Track_Create(TrackType_Sequence);
        float frame = 0;
        for (const CSequence* nested : sequences) {
            auto* key = new CSequenceTrackKey;
            key->sequence = nested->index;
            AddKey(track, frame++, key);
        }
        return track;
    }

    // Puts the tracks into the sequence's top-level list in this order.
    static void SetTracks(CSequence* sequence, std::initializer_list<CSequenceBaseTrack*> tracks)
    {
        // For {a, b} the loop sets firstTrack to a, a's next to b and b's prev to a, and the line
        // after it sets lastTrack to b. The last track's next pointer is not touched, so pass
        // freshly made tracks that are in no other list.
        CSequenceBaseTrack* previous = nullptr;
        for (CSequenceBaseTrack* track : tracks) {
            if (previous == nullptr) sequence->firstTrack = track;
            else previous->next = track;
            track->prev = previous;
            // The link was written directly into the object, so the collector has to be told that
            // the sequence now refers to this track.
            GcWriteBarrier(sequence, track);
            previous = track;
        }
        // An empty list would set this to null but leave firstTrack as it was, so it does not
        // serve to clear a sequence.
        sequence->lastTrack = previous;
    }

    // Makes the sequence through the builtin, as a script would. The kind is checked with EXPECT
    // because GoogleTest's ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    CSequence* NewSequence()
    {
        // This local hides the fixture's list of instance ids of the same name; no instance is
        // involved here.
        const RValue made = Call("sequence_create", {});
        EXPECT_EQ(RValueKind(&made), ValueKind_Object);
        return static_cast<CSequence*>(made.object);
    }

    // Every element is read as a number without a look at its kind, so use this only on arrays of
    // ids or other numbers.
    static std::vector<double> Numbers(RValue array)
    {
        std::vector<double> numbers;
        for (int32_t i = 0; i < ArrayValueLength(&array); ++i) numbers.push_back(Array_ElementAddress(&array, i)->real);
        return numbers;
    }

    // The map a keyframe description answered, as key -> number or text; empty for -1.
    static std::map<std::string, std::string> MapOf(double handle)
    {
        std::map<std::string, std::string> entries;
        const CDS_Map* map = DsMap_FromIndex(int32_t(handle));
        if (map == nullptr) return entries;
        // The walk steps from one key to the next in whatever order the map has them; copying into
        // a std::map sorts the entries, so comparisons do not depend on that order.
        for (const DsMapPair* pair = map->FindFirst(); pair != nullptr; pair = map->FindNext(&pair->key)) {
            // Numbers go through a 64-bit integer so that 7.0 becomes "7" and a large unsigned
            // colour keeps its value. A fraction would be cut off, so test values have to be
            // whole.
            entries[RValueStringText(&pair->key)] = RValueKind(&pair->value) == ValueKind_String
                                                        ? RValueStringText(&pair->value)
                                                        : std::to_string(int64_t(pair->value.real));
        }
        // The description is a map the caller owns, so it is destroyed once copied. A handle can
        // be read here only once; describing a keyframe again takes a new call.
        DsMap_Destroy(int32_t(handle));
        return entries;
    }

    // A sequence instance, not yet updated, of a sequence with an instance track of the hero and
    // one of the wall; `view` is its element.
    CSequenceInstance* PlayHeroAndWall()
    {
        CSequence* sequence = NewSequence();
        sequence->length = 60;
        // Two separate tracks with one key each give two entries, so a test can override one
        // object and check that the other is left alone.
        SetTracks(sequence, {InstanceTrack({HeroObject}), InstanceTrack({WallTrackObject})});
        CSequenceInstance* playing = CSequenceManager::CreateInstance();
        playing->sequenceIndex = sequence->index;
        // UpdateElement() reaches the playing instance through this id. Without it the updates in
        // the tests would not concern this instance.
        view.instanceId = playing->id;
        return playing;
    }

    // The entry of each key channel, by the object its key names; the instances the sequence made
    // are freed when the test ends.
    std::map<int32_t, SequenceTrackInstance> Entries(CSequenceInstance* playing)
    {
        // The result is a copy of the entries as they are now. After an override or an update the
        // tests have to call this again to see the change.
        std::map<int32_t, SequenceTrackInstance> byObject;
        playing->trackInstances.ForEach([&](SequenceTrackInstance& entry) {
            // The entry is filed under the object its key names, not the one it currently shows.
            // After the hero is overridden by the sidekick, the entry is still found under
            // HeroObject with objectIndex 2. The cast holds only because these sequences have
            // nothing but instance tracks.
            byObject[static_cast<const CInstanceTrackKey*>(entry.channel)->objectIndex] = entry;
            const bool known = std::find(made.begin(), made.end(), entry.instanceId) != made.end();
            // An id of -1 means no instance has been made yet. Only instances the sequence owns
            // are collected, and each id once, since a test calls this several times.
            if (entry.owned && entry.instanceId >= 0 && !known) made.push_back(entry.instanceId);
        });
        return byObject;
    }

    // Ids rather than pointers, because the sequence may destroy an instance while the test is
    // still running.
    std::vector<int32_t> made;
    SequenceElementView view;
};

TEST_F(SequenceBuiltins, HeadFieldsAreSetAsTheirRulesSay)
{
    CSequence* sequence = NewSequence();
    const RValue s = Struct(sequence);
    EXPECT_EQ(Text("sequence_get_name", {s}), "") << "a made sequence has no name";
    // Naming a made sequence is enough for sequence_get to find it by that name, with no table
    // entry from the data file behind it.
    Call("sequence_name", {s, String("seq_made")});
    EXPECT_EQ(Text("sequence_get_name", {s}), "seq_made");
    EXPECT_EQ(Call("sequence_get", {String("seq_made")}).object, sequence) << "sequence_get takes names";

    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double expected;
    };
    // Each row sets a value and reads it back. A negative speed is raised to 0 while 12.5 is kept
    // whole, lengths lose their fraction (2.7 gives 2 and 0.5 gives 0), and a loop mode is stored
    // as given, so even 7 comes back.
    for (const Case& c : {Case{"sequence_fps", -5, "sequence_get_fps", 0}, Case{"sequence_fps", 12.5, "sequence_get_fps", 12.5},
             Case{"sequence_length", 2.7, "sequence_get_length", 2}, Case{"sequence_length", 0.5, "sequence_get_length", 0},
             Case{"sequence_loopmode", 2, "sequence_get_loopmode", 2},
             Case{"sequence_loopmode", 7, "sequence_get_loopmode", 7}}) {
        // The setters answer -1 when they succeed as well, so only the getter shows whether the
        // value was taken.
        EXPECT_EQ(Number(c.setter, {s, R(c.value)}), -1) << c.setter;
        EXPECT_EQ(Number(c.getter, {s}), c.expected) << c.setter << " " << c.value;
    }
    EXPECT_EQ(Number("sequence_get_length", {String("seq_intro")}), 30) << "stored sequences by name";
    EXPECT_EQ(Number("sequence_get_length", {R(0)}), 30) << "and by id";
}

TEST_F(SequenceBuiltins, CountsMissingObjectsAndRefusedCodesGiveTheirDefaults)
{
    // One real curve and one real sequence, used both as valid arguments and as structs of the
    // wrong kind for the other family of builtins.
    const RValue curve = Call("animcurve_get", {R(0)});
    const RValue stored = Call("sequence_get", {R(0)});
    ErrorsShown shown;
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* message;  // empty: none
        double result;
    };
    // Some failures print an error, others only answer their default: a curve given to
    // sequence_exists is a quiet 0, but to animcurve_get a sequence is an error. Messages are
    // matched as they are printed, so a few name a builtin differently from the one called. The
    // refused destroy rows must leave the stored objects alone, since later rows use them.
    const Case cases[] = {
        {"sequence_get_name", {}, "sequence_get_name() - wrong number of arguments", -1},
        {"sequence_get_length", {R(0), R(1)}, "sequence_get_length() - wrong number of arguments", -1},
        {"sequence_exists", {}, "sequence_exists() - requires a sequence ID or struct", -1},
        {"sequence_exists", {R(40)}, "", 0},
        {"sequence_exists", {stored}, "", 1},
        {"sequence_exists", {curve}, "", 0},
        {"sequence_get", {R(40)}, "sequence_get() - specified sequence not valid", -1},
        {"sequence_get_fps", {curve}, "", -1},
        {"sequence_destroy", {stored}, "sequence_destroy() - can't delete a sequence created in the IDE", -1},
        {"sequence_destroy", {R(40)}, "sequence_destroy() - specified sequence not valid", -1},
        {"sequence_track_get_tracks", {R(99999)}, "", 0},
        {"sequence_track_get_type", {R(99999)}, "", -1},
        {"sequence_track_get_numkeyframes", {R(99999)}, "", 0},
        {"sequence_track_get_tracks", {}, "sequence_track_get_tracks() - wrong number of arguments", 0},
        {"sequence_track_get_keyframe", {R(99999), R(0)}, "", -1},
        {"sequence_track_new", {R(12)}, "Unsupported track type", -1},
        {"sequence_track_new", {R(15)}, "Unsupported track type", -1},
        {"sequence_track_new", {}, "sequencetrack_new() - requires a type parameter", -1},
        {"sequence_keyframe_new", {R(8)}, "Unsupported keyframe type", -1},
        {"sequence_keyframe_new", {R(18)}, "Unsupported keyframe type", -1},
        {"sequence_keyframedata_new", {R(0)}, "Unsupported keyframe type", -1},
        {"sequence_get_objects", {R(40)}, "", -1},
        {"sequence_instance_override_object", {R(0), R(0), R(0)},
            "sequence_instance_override_object() - specified sequence instance is not valid", -1},
        {"sequence_instance_override_object", {R(0)}, "sequence_instance_override_object() - wrong number of arguments", -1},
        {"animcurve_get", {}, "animcurve_get() - requires a curve ID", -1},
        {"animcurve_get", {R(40)}, "animcurve_get() - specified curve not valid", -1},
        {"animcurve_get", {stored}, "animcurve_get() - specified curve not valid", -1},
        {"animcurve_exists", {R(0)}, "", 1},
        {"animcurve_exists", {R(40)}, "", 0},
        {"animcurve_exists", {stored}, "", 0},
        {"animcurve_destroy", {R(0)}, "animcurve_destroy() - can't delete a curve created in the IDE", -1},
        {"animcurve_destroy", {R(40)}, "animcurve_destroy() - specified curve not valid", -1},
        {"animcurve_get_channel", {curve, String("z")}, "", -1},
        {"animcurve_get_channel", {curve, R(5)}, "animcurve_get_channel() - specified channel index out of range", -1},
        {"animcurve_get_channel", {curve, R(-1)}, "animcurve_get_channel() - specified channel index out of range", -1},
        {"animcurve_get_channel", {stored, R(0)},
            "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)", -1},
        {"animcurve_get_channel", {R(40), R(0)}, "", -1},
        {"animcurve_get_channel_index", {curve, String("y")}, "", 1},
        {"animcurve_get_channel_index", {curve, String("z")}, "", -1},
        {"animcurve_get_channel_index", {R(40), String("y")}, "animcurve_get_channel_index() - specified curve not valid", -1},
        {"animcurve_get_channel_index", {curve, R(1)}, "animcurve_get_channel_index() - channel name should be a string", -1},
        {"animcurve_channel_evaluate", {}, "animcurvechannel_evaluate() - wrong number of arguments", 0},
        {"animcurve_channel_evaluate", {curve, R(0.5)},
            "animcurvechannel_evaluate() - first parameter is not valid animation curve channel", 0},
    };
    for (const Case& c : cases) {
        // No row expects 12345, so it marks a call that ended before answering or answered
        // something other than a number.
        double result = 12345;
        const std::string printed = ErrorsOf([&] {
            // The builtin takes a pointer to values it may write, while the cases are const, so it
            // gets a copy.
            std::vector<RValue> args = c.args;
            const int32_t index = Builtin_FindIndex(c.builtin);
            RValue answer{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            BuiltinNameScope scope(c.builtin);
            // The table entry is called directly with the argument count as the row gives it, so
            // rows with too few or too many arguments reach the builtin's own check.
            BuiltinFunctions.entries[index].function(answer, nullptr, nullptr, int(args.size()), args.data());
            result = RValueKind(&answer) == ValueKind_Number ? answer.real : 12345;
            RValueFree(&answer);
        });
        // A row without a message demands silence: any printed text fails it, not just an
        // unexpected result.
        if (*c.message != '\0') EXPECT_TRUE(Mentions(printed, c.message)) << c.builtin << ": " << printed;
        else EXPECT_EQ(printed, "") << c.builtin;
        EXPECT_EQ(result, c.result) << c.builtin;
    }
    EXPECT_EQ(Number("sequence_exists", {R(0)}), 1) << "the stored sequence is still there";
    EXPECT_EQ(Number("animcurve_exists", {R(0)}), 1) << "the stored curve is still there";
}

// Unlike sequence_get, which finds sequences by name, this builtin converts its argument to a
// number, so a string ends in a type error.
TEST_F(SequenceBuiltins, SequenceExistsTakesNoNames)
{
    ErrorsShown shown;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Call("sequence_exists", {String("seq_intro")}); }), "expecting a Number"));
}

TEST_F(SequenceBuiltins, MadeSequencesAndCurvesAreDestroyed)
{
    const RValue s = Struct(NewSequence());
    // The id is read before the sequence is destroyed, because the object should not be touched
    // afterwards.
    const double id = static_cast<CSequence*>(s.object)->index;
    EXPECT_EQ(Number("sequence_exists", {s}), 1);
    EXPECT_EQ(Number("sequence_destroy", {s}), -1);
    // Both ways of naming the sequence must stop working, the struct a script still holds and the
    // bare id.
    EXPECT_EQ(Number("sequence_exists", {s}), 0);
    EXPECT_EQ(Number("sequence_exists", {R(id)}), 0);
    EXPECT_EQ(Number("sequence_exists", {R(0)}), 1);

    const RValue curve = Call("animcurve_create", {});
    ASSERT_EQ(RValueKind(&curve), ValueKind_Object);
    const double curveId = static_cast<CAnimCurve*>(curve.object)->id;
    EXPECT_EQ(curveId, 1) << "the first empty slot after the stored curve";
    EXPECT_EQ(Number("animcurve_exists", {curve}), 1);
    // The sequence above was destroyed through its struct; the curve is destroyed through its id,
    // so both forms of argument are covered.
    Call("animcurve_destroy", {R(curveId)});
    EXPECT_EQ(Number("animcurve_exists", {curve}), 0);
    EXPECT_EQ(Number("animcurve_exists", {R(curveId)}), 0);
}

TEST_F(SequenceBuiltins, TracksKeyframesAndKeysAreMadeByTypeCode)
{
    struct Case {
        int32_t code;
        bool keyed;
    };
    // Types 8 and 11 have no keyframe store, and the others do. The keyframe count must be 0 for
    // both sorts, so the builtin has to cope with a track that has no store at all.
    for (const Case& c : {Case{1, true}, Case{3, true}, Case{4, true}, Case{8, false}, Case{11, false}, Case{13, true},
             Case{14, true}, Case{17, true}}) {
        const RValue made = Call("sequence_track_new", {R(c.code)});
        ASSERT_EQ(RValueKind(&made), ValueKind_Object) << c.code;
        auto* track = static_cast<CSequenceBaseTrack*>(made.object);
        EXPECT_EQ(track->objectKind, ObjectKind_SequenceTrack);
        EXPECT_EQ(Number("sequence_track_get_type", {R(track->trackId)}), c.code);
        EXPECT_EQ(track->GetKeyframeStore() != nullptr, c.keyed) << c.code;
        EXPECT_EQ(Number("sequence_track_get_numkeyframes", {made}), 0);
    }
    // Code 15 is refused as a track type but accepted for a keyframe, so the two builtins do not
    // share one list of valid codes.
    const RValue message = Call("sequence_keyframe_new", {R(15)});
    ASSERT_EQ(RValueKind(&message), ValueKind_Object);
    EXPECT_EQ(static_cast<Keyframe*>(message.object)->keyClass, TrackKeyClass::MessageEvent);
    const RValue text = Call("sequence_keyframedata_new", {R(17)});
    ASSERT_EQ(RValueKind(&text), ValueKind_Object);
    EXPECT_EQ(static_cast<CTrackKeyBase*>(text.object)->keyClass, TrackKeyClass::Text);
    EXPECT_EQ(text.object->objectKind, ObjectKind_TrackKey);

    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* group = Track_Create(TrackType_Group);
    CSequenceBaseTrack* child = Track_Create(TrackType_Real);
    // SetTracks() links only the top level, so the child is attached by hand: both ends of the
    // group's child list, the parent pointer back, and the barrier for the collector.
    group->firstChild = group->lastChild = child;
    child->parent = group;
    GcWriteBarrier(group, child);
    CSequenceBaseTrack* second = Track_Create(TrackType_Bool);
    SetTracks(sequence, {group, second});
    SequenceText_Set(group->name, "group");
    // The answer holds track ids, not structs, and only the top level: the group's child is absent
    // here and appears when the group itself is asked.
    EXPECT_EQ(Numbers(Call("sequence_get_tracks", {Struct(sequence)})), (std::vector<double>{double(group->trackId), double(second->trackId)}));
    EXPECT_EQ(Numbers(Call("sequence_track_get_tracks", {Struct(group)})), std::vector<double>{double(child->trackId)});
    EXPECT_EQ(Text("sequence_track_get_name", {R(group->trackId)}), "group");
    EXPECT_EQ(Text("sequence_track_get_name", {Struct(second)}), "");
}

TEST_F(SequenceBuiltins, KeyframesAreDescribedByTheirTracksType)
{
    using Entries = std::map<std::string, std::string>;
    // These four come from the arguments AddKey() passes and the frame 0 used throughout; "key" is
    // the keyframe's position on the track.
    const Entries common = {{"key", "0"}, {"length", "5"}, {"stretch", "1"}, {"disabled", "0"}};
    // Joins a type's own entries with the common ones. The maps are compared as a whole, so an
    // extra entry in the answer fails a test just as a missing one does.
    auto with = [&](Entries more) {
        more.insert(common.begin(), common.end());
        return more;
    };
    auto describe = [&](CSequenceBaseTrack* track) { return MapOf(Number("sequence_track_get_keyframe", {Struct(track), R(0)})); };

    CSequenceBaseTrack* graphic = Track_Create(TrackType_Graphic);
    AddKey(graphic, 0, new CGraphicTrackKey)->spriteIndex = 1;
    CSequenceBaseTrack* audio = Track_Create(TrackType_Audio);
    auto* sound = AddKey(audio, 0, new CAudioTrackKey);
    sound->soundIndex = 3;
    sound->playbackMode = 1;
    CSequenceBaseTrack* real = Track_Create(TrackType_Real);
    AddKey(real, 0, new CRealTrackKey)->value = 7;
    CSequenceBaseTrack* curved = Track_Create(TrackType_Real);
    // Curve 0 is the stored one. The plain real key above has no curve and reports -1, while this
    // one keeps its untouched value of 0 and reports the curve's id.
    AddKey(curved, 0, new CRealTrackKey)->curve.curveId = 0;
    CSequenceBaseTrack* colour = Track_Create(TrackType_Colour);
    // With alpha set, the colour is 4278255360, which does not fit a signed 32-bit number; read as
    // signed it would come out as -16711936.
    AddKey(colour, 0, new CColorTrackKey)->colour = 0xFF00FF00u;
    CSequenceBaseTrack* truth = Track_Create(TrackType_Bool);
    // A value other than 0 or 1, to show that the description answers plain truth, 1, and not the
    // stored 5.
    AddKey(truth, 0, new CBoolTrackKey)->value = 5;
    CSequenceBaseTrack* string = Track_Create(TrackType_String);
    SequenceText_Set(AddKey(string, 0, new CStringTrackKey)->value, "hello");
    CSequenceBaseTrack* nested = Track_Create(TrackType_Sequence);
    AddKey(nested, 0, new CSequenceTrackKey)->sequence = 0;
    CSequenceBaseTrack* instance = Track_Create(TrackType_Instance);
    AddKey(instance, 0, new CInstanceTrackKey)->objectIndex = WallTrackObject;
    CSequenceBaseTrack* textTrack = Track_Create(TrackType_Text);
    auto* text = AddKey(textTrack, 0, new CTextTrackKey);
    SequenceText_Set(text->text, "line");
    text->wrap = 1;
    // Both alignments share one number: the low byte, 1, is the horizontal one and the next byte,
    // 2, the vertical one.
    text->alignment = 0x0201;
    text->fontIndex = 4;
    CSequenceBaseTrack* frames = Track_Create(TrackType_SpriteFrames);
    AddKey(frames, 0, new CSpriteFramesTrackKey);
    CSequenceBaseTrack* empty = Track_Create(TrackType_Graphic);
    // A keyframe whose channel map has room for a key but holds none, so the description has no
    // key to take a type's entries from.
    KeyChannelMap none{};
    none.Init(1);
    empty->GetKeyframeStore()->AddKeyframe(0, 5, true, false, none);

    EXPECT_EQ(describe(graphic), with({{"sprite_index", "1"}}));
    EXPECT_EQ(describe(audio), with({{"sound_index", "3"}, {"emitter_index", "-1"}, {"mode", "1"}}));
    EXPECT_EQ(describe(real), with({{"value", "7"}, {"curve_index", "-1"}}));
    EXPECT_EQ(describe(curved), with({{"value", "0"}, {"curve_index", "0"}})) << "a curve of the curve table";
    EXPECT_EQ(describe(colour), with({{"value", std::to_string(0xFF00FF00u)}})) << "unsigned, alpha kept";
    EXPECT_EQ(describe(truth), with({{"value", "1"}}));
    EXPECT_EQ(describe(string), with({{"value", "hello"}}));
    EXPECT_EQ(describe(nested).size(), 5u) << "a sequence-track keyframe has exactly five keys";
    EXPECT_EQ(describe(nested), with({{"sequence_index", "0"}}));
    EXPECT_EQ(describe(instance), with({{"object_index", std::to_string(WallTrackObject)}}));
    EXPECT_EQ(describe(textTrack),
        with({{"text", "line"}, {"wrap", "1"}, {"alignmentV", "2"}, {"alignmentH", "1"}, {"font_index", "4"}}));
    EXPECT_EQ(Number("sequence_track_get_keyframe", {Struct(frames), R(0)}), -1) << "sprite frames give no map";
    EXPECT_EQ(describe(empty), common) << "a keyframe without keys gives the common entries";
    // The track has a single keyframe, at position 0, so 1 is just past the end and -1 just before
    // the start; both are refused with -1 instead of a map.
    EXPECT_EQ(Number("sequence_track_get_keyframe", {Struct(graphic), R(1)}), -1);
    EXPECT_EQ(Number("sequence_track_get_keyframe", {Struct(graphic), R(-1)}), -1);
    EXPECT_EQ(Number("sequence_track_get_numkeyframes", {Struct(graphic)}), 1);
}

TEST_F(SequenceBuiltins, ATracksOwnCurvesAreListedInOrder)
{
    CSequenceBaseTrack* track = Track_Create(TrackType_Real);
    std::vector<double> ids;
    // The ids are noted in the order the curves are added, and the vectors are compared in order,
    // so a listing that is complete but reversed fails.
    for (int32_t i = 0; i < 3; ++i) {
        CAnimCurve* curve = CAnimCurveManager::CreateCurve();
        track->AddOwnedCurve(curve);
        ids.push_back(curve->id);
    }
    EXPECT_EQ(Numbers(Call("sequence_track_get_animcurves", {Struct(track)})), ids);
    EXPECT_EQ(Numbers(Call("sequence_track_get_animcurves", {Struct(Track_Create(TrackType_Real))})), std::vector<double>{});
}

TEST_F(SequenceBuiltins, ChannelsAreFoundByNameAndPositionAndEvaluated)
{
    // Takes the script's usual route from an asset name to its index and from there to the curve
    // struct.
    const RValue curve = Call("animcurve_get", {R(Number("asset_get_index", {String("curve_ease")}))});
    ASSERT_EQ(RValueKind(&curve), ValueKind_Object);
    const RValue byName = Call("animcurve_get_channel", {curve, String("y")});
    // The curve is given by id here and by struct above, and the channel by position instead of
    // name. Both must lead to the same channel object, not to equal copies.
    const RValue byIndex = Call("animcurve_get_channel", {R(0), R(1)});
    ASSERT_EQ(RValueKind(&byName), ValueKind_Object);
    EXPECT_EQ(byName.object, byIndex.object);
    // "y" falls from 1 to 0, so a quarter of the way along it is 1 - 0.25 = 0.75. The tolerance
    // leaves room for rounding in the evaluation.
    EXPECT_NEAR(Number("animcurve_channel_evaluate", {byName, R(0.25)}), 0.75, 1e-4);
    EXPECT_NEAR(Number("animcurve_channel_evaluate", {Call("animcurve_get_channel", {curve, R(0)}), R(0.25)}), 0.25, 1e-4);

    const RValue channel = Call("animcurve_channel_new", {});
    const RValue point = Call("animcurve_point_new", {});
    ASSERT_EQ(RValueKind(&channel), ValueKind_Object);
    EXPECT_EQ(channel.object->objectKind, ObjectKind_AnimCurveChannel);
    EXPECT_EQ(point.object->objectKind, ObjectKind_CurvePoint);
    EXPECT_EQ(static_cast<CCurvePoint*>(point.object)->posx, 0);
}

// The two sequences contain each other and themselves, so the walk ends only if it remembers which
// sequences it has already entered. Objects must be reported once, at the place where they are
// first met.
TEST_F(SequenceBuiltins, ObjectsAreListedOnceInFirstSeenOrderThroughNestedAndSelfReachingSequences)
{
    CSequence* outer = NewSequence();
    CSequence* inner = NewSequence();
    // The key with -1 names no object and must not appear in the list. The child track repeats the
    // same two objects in the other order, so it adds nothing and must not disturb the order
    // already found.
    CSequenceBaseTrack* instances = InstanceTrack({WallTrackObject, HeroObject, -1});
    CSequenceBaseTrack* sub = InstanceTrack({HeroObject, WallTrackObject});
    instances->firstChild = instances->lastChild = sub;
    sub->parent = instances;
    GcWriteBarrier(instances, sub);
    SetTracks(outer, {instances, SequenceTrack({inner, outer})});
    SetTracks(inner, {SequenceTrack({outer, inner}), InstanceTrack({SidekickObject, WallTrackObject})});

    // From the outer sequence: wall and hero come from its own track, the child repeats them, then
    // the inner sequence turns back to the outer one and itself without effect and adds the
    // sidekick. Its wall is a repeat, so the result is 1, 0, 2.
    EXPECT_EQ(Numbers(Call("sequence_get_objects", {Struct(outer)})), (std::vector<double>{WallTrackObject, HeroObject, SidekickObject}));
    EXPECT_EQ(Numbers(Call("sequence_get_objects", {Struct(inner)})), (std::vector<double>{WallTrackObject, HeroObject, SidekickObject}))
        << "the inner sequence reaches the outer one first";
    EXPECT_EQ(Numbers(Call("sequence_get_objects", {R(0)})), std::vector<double>{}) << "the stored one has none";
}

TEST_F(SequenceBuiltins, AnOverrideReplacesTheInstancesOfOneObject)
{
    CSequenceInstance* playing = PlayHeroAndWall();
    // The first update makes the instances; until then the entries have none to override.
    CSequenceManager::UpdateElement(view, false);
    auto entries = [&] { return Entries(playing); };
    auto started = entries();
    // The size is checked before the lookups because indexing a std::map with a missing key
    // quietly adds an empty entry.
    ASSERT_EQ(started.size(), 2u);
    const int32_t heroInstance = started[HeroObject].instanceId;
    const int32_t wallInstance = started[WallTrackObject].instanceId;
    ASSERT_NE(Instance_FindById(heroInstance), nullptr);

    // The third argument is small enough to be an object index, so the hero's entry is told to use
    // another object instead of a given instance.
    EXPECT_EQ(Number("sequence_instance_override_object", {Struct(playing), R(HeroObject), R(SidekickObject)}), -1);
    auto overridden = entries();
    EXPECT_FALSE(SequenceWorld_InstanceExists(heroInstance)) << "the sequence's own instance of the object is destroyed";
    EXPECT_EQ(overridden[HeroObject].objectIndex, SidekickObject) << "the replacement object waits to be made";
    EXPECT_EQ(overridden[HeroObject].instanceId, -1);
    EXPECT_EQ(overridden[WallTrackObject].instanceId, wallInstance) << "other objects keep their instances";
    // The path is global state used while walking tracks, so a walk has to leave it empty for the
    // next one.
    EXPECT_EQ(TrackPath.count, 0);

    CInstance* existing = Make(WallTrackObject);
    Call("sequence_instance_override_object", {Struct(playing), R(WallTrackObject), R(existing->id)});
    // The second override walks all the tracks, not just the wall's. That is when the sidekick
    // asked for by the first override gets its instance, with no update in between.
    auto again = entries();
    EXPECT_EQ(again[WallTrackObject].instanceId, existing->id) << "an id above 9999 names an existing instance";
    const CInstance* waiting = Instance_FindById(again[HeroObject].instanceId);
    ASSERT_NE(waiting, nullptr) << "the next walk of the tracks makes the waiting replacement";
    EXPECT_EQ(waiting->objectIndex, SidekickObject);

    // Above 9999 and below the first instance id names neither an object nor an instance.
    Call("sequence_instance_override_object", {Struct(playing), R(HeroObject), R(50000)});
    // The number is stored as an instance id without a check that such an instance exists.
    EXPECT_EQ(entries()[HeroObject].instanceId, 50000);
    EXPECT_EQ(Instance_FindById(50000), nullptr);
    // A further update must not make an instance to fill the gap.
    CSequenceManager::UpdateElement(view, false);
    EXPECT_EQ(Instance_FindById(50000), nullptr);
}

// Here the override comes while no instance exists at all, so there is nothing to destroy and the
// choice has to be remembered until the first update.
TEST_F(SequenceBuiltins, AnOverrideBeforeTheFirstUpdateIsMadeByThatUpdate)
{
    CSequenceInstance* playing = PlayHeroAndWall();
    Call("sequence_instance_override_object", {Struct(playing), R(HeroObject), R(SidekickObject)});
    EXPECT_EQ(Entries(playing)[HeroObject].instanceId, -1) << "nothing is made before the update";
    // The update must make the sidekick straight away for the hero's key and the ordinary wall for
    // the other, so the override affects only its own object.
    CSequenceManager::UpdateElement(view, false);
    auto entries = Entries(playing);
    ASSERT_EQ(entries.size(), 2u);
    const CInstance* replacement = Instance_FindById(entries[HeroObject].instanceId);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->objectIndex, SidekickObject);
    const CInstance* wall = Instance_FindById(entries[WallTrackObject].instanceId);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->objectIndex, WallTrackObject);
}

}  // namespace
