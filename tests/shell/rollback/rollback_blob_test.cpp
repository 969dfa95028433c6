// The rollback game state: managed instances saved and loaded back in one room, references by
// position, shared structs, the pending-destroy rules, and damaged blobs refused.
#include "shell/objects/object_test_support.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_function_table.h"
#include "core/gc/garbage_collector.h"
#include "script/code/function_values.h"
#include "core/methods/script_ref.h"
#include "core/objects/struct_value.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/runtime/random.h"
#include "net/rollback/rollback_state.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/rollback/rollback_blob.h"
#include "shell/rollback/rollback_session.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These are positions in the list given to LoadObjects in SetUp, so the two must stay in the same
// order. Only the mover is managed, which is what puts its instances into a saved state.
constexpr int32_t MoverObject = 0;
constexpr int32_t PlainObject = 1;

class RollbackBlob : public ObjectTest {
protected:
    // The room, the rollback frame and the pending-destroy count are globals, so each test sets
    // them to a known start: room 0, frame 0, nothing pending.
    void SetUp() override
    {
        ObjectTest::SetUp();
        LoadObjects({Object{.name = "mover", .managed = true}, Object{.name = "plain"}});
        CurrentRoom = &room;
        CurrentRoomIndex = 0;
        Run_SetRollbackFrame(0);
        PendingManagedDestroyCount = 0;
    }
    void TearDown() override
    {
        // Instances made by a load are taken out of the room's list before they are freed, so the
        // base tear-down never walks over freed memory.
        for (CInstance* instance : extra_) {
            Unlink(room.activeInstances, instance);
            instance->Free(false);
        }
        PendingManagedDestroyCount = 0;
        DestroyedInstanceCount = 0;
        ObjectTest::TearDown();
    }

    // Stores as script code does, with the instance as the collector's barrier owner.
    static void Set(CInstance* instance, const char* name, const RValue& value)
    {
        GcOwnerScope owner(instance);
        // MemberByName also serves for names the instance does not have yet, which is how the
        // tests add members. The old value is freed and the cell made undefined before the new one
        // is stored, so nothing stale is left for RValueSet to act on.
        RValue* cell = instance->MemberByName(name);
        RValueFree(cell);
        *cell = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueSet(cell, &value);
    }
    // Gives the cell inside the instance, not a copy, so callers do not free it. The tests fetch
    // it again after a load, since a load replaces what the cell holds.
    static RValue* Get(CInstance* instance, const char* name) { return instance->FindMemberByName(name); }
    // Sums the collector's counts over its generations, so an object that is promoted from one to
    // another does not change the total.
    static int32_t LiveObjects()
    {
        GcStats stats;
        GcGetStats(&stats);
        int32_t live = 0;
        for (int32_t count : stats.objectsInGeneration) live += count;
        return live;
    }

    // The ids travel beside the bytes rather than in them: entry n of `ids` is the instance behind
    // record n of `state`.
    struct Saved {
        std::vector<uint8_t> state;
        std::vector<int32_t> ids;
    };
    // Every state is saved as frame 7, the number that the header check and the desync report
    // tests look for.
    Saved Save(std::vector<uint8_t> inputs = {})
    {
        Saved saved;
        RollbackBlob_Save(saved.state, saved.ids, 7, inputs);
        return saved;
    }
    // Accepts any header and drops the inputs; tests that care about either call RollbackBlob_Load
    // themselves. New instances are collected even when the load fails, since it may have made
    // some before it was refused.
    bool Load(const Saved& saved, bool withIds = true)
    {
        std::vector<uint8_t> inputs;
        const bool loaded = RollbackBlob_Load(saved.state.data(), int32_t(saved.state.size()), withIds ? &saved.ids : nullptr,
                                              inputs, [](const RollbackBlobHeader&) { return true; });
        KeepNewInstances();
        return loaded;
    }
    // Instances the load made belong to the room: they are let go after the test.
    void KeepNewInstances()
    {
        for (CInstance* instance = room.activeInstances.first; instance != nullptr; instance = instance->depthNext)
            if (instance->id >= 200000 || instance->id < 100001) extra_.push_back(instance);
    }

    std::vector<CInstance*> extra_;
};

TEST_F(RollbackBlob, InstancesAndTheirMembersComeBack)
{
    CInstance* a = Make(MoverObject);
    ASSERT_TRUE(a->flags & InstanceFlag_Managed);
    a->x = 12;
    a->alarms[3] = 9;
    Set(a, "hp", RValue_Real(3));
    RValue text{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueInitString(&text, "name");
    Set(a, "label", text);
    RValueFree(&text);
    const Saved saved = Save();
    EXPECT_EQ(saved.ids, std::vector<int32_t>{a->id});

    // Both the built-in fields and the script members are changed after the save, so the old
    // values can only come from the state.
    a->x = 40;
    a->alarms[3] = -1;
    Set(a, "hp", RValue_Real(0));
    Set(a, "later", RValue_Real(1));
    ASSERT_TRUE(Load(saved));
    EXPECT_FLOAT_EQ(a->x, 12);
    EXPECT_EQ(a->alarms[3], 9);
    EXPECT_EQ(RValueToReal(Get(a, "hp")), 3);
    EXPECT_STREQ(RValueStringText(Get(a, "label")), "name");
    EXPECT_EQ(RValueToReal(Get(a, "later")), 1) << "a member the state does not hold is left as it is";
}

TEST_F(RollbackBlob, AStructReachedTwiceIsSharedAgainAndAnEmptyArrayStaysAnArray)
{
    CInstance* a = Make(MoverObject);
    CInstance* b = Make(MoverObject);
    RValue shared{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Struct_Create(&shared);
    Struct_AddReal(&shared, "count", 5);
    Set(a, "box", shared);
    Set(b, "box", shared);
    RValueFree(&shared);
    RValue empty;
    CreateArray(&empty, 0);
    Set(a, "list", empty);
    RValueFree(&empty);
    const Saved saved = Save();

    ASSERT_TRUE(Load(saved));
    RValue* boxA = Get(a, "box");
    RValue* boxB = Get(b, "box");
    ASSERT_EQ(RValueKind(boxA), ValueKind_Object);
    // The pointers are compared, not the contents: two equal copies of the struct would pass a
    // check of "count" but would no longer be shared.
    EXPECT_EQ(boxA->object, boxB->object);
    EXPECT_EQ(RValueToReal(Struct_FindMember(boxA, "count")), 5);
    EXPECT_EQ(ArrayValueLength(Get(a, "list")), 0);
}

TEST_F(RollbackBlob, ReferencesGoByPositionAndUnsavedOnesReadAsUndefined)
{
    CInstance* a = Make(MoverObject);
    CInstance* b = Make(MoverObject);
    CInstance* plain = Make(PlainObject);
    CInstance* pending = Make(MoverObject);
    // The flag and the global count are changed together, as the load relies on both. The tests
    // that mark instances by hand all keep this pairing.
    pending->flags |= InstanceFlag_ManagedDestroyPending;
    ++PendingManagedDestroyCount;
    Set(a, "friend", RValue_InstanceRef(b->id));
    Set(a, "outsider", RValue_InstanceRef(plain->id));
    Set(a, "leaving", RValue_InstanceRef(pending->id));
    const Saved saved = Save();
    // The plain instance is not managed and the pending one is on its way out, so neither gets a
    // record. Of the three references only "friend" has a position to point at, which is 1, and
    // the load turns that back into the second id of the list.
    EXPECT_EQ(saved.ids, (std::vector<int32_t>{a->id, b->id}));

    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(RValueKind(Get(a, "friend")), ValueKind_Ref);
    EXPECT_EQ(int32_t(Get(a, "friend")->i64), b->id);
    EXPECT_EQ(RValueKind(Get(a, "outsider")), ValueKind_Undefined);
    EXPECT_EQ(RValueKind(Get(a, "leaving")), ValueKind_Undefined);
}

// The blob names instances by position: the same simulation under other instance ids saves the
// same bytes, and only the id lists differ.
TEST_F(RollbackBlob, TheSameSimulationUnderOtherIdsSavesTheSameBytes)
{
    CInstance* a = Make(MoverObject);
    CInstance* b = Make(MoverObject);
    Set(a, "friend", RValue_InstanceRef(b->id));
    Set(b, "z", RValue_Real(2));
    Set(b, "a", RValue_Real(1));
    const Saved first = Save();
    // Changing the ids in place stands in for a second machine that numbered its instances
    // differently. "friend" is stored again because it holds the id itself, and the old ids are
    // put back before tear-down.
    a->id += 50;
    b->id += 50;
    Set(a, "friend", RValue_InstanceRef(b->id));
    const Saved second = Save();
    EXPECT_EQ(first.state, second.state);
    EXPECT_NE(first.ids, second.ids);
    a->id -= 50;
    b->id -= 50;
}

TEST_F(RollbackBlob, PendingDestroysFollowTheLoadedFrame)
{
    CInstance* early = Make(MoverObject);
    CInstance* late = Make(MoverObject);
    const Saved saved = Save();
    // Made after the save, so it has no record. The load destroys it, and the handler counts
    // destroy events to show that none is run for it.
    CInstance* newer = Make(MoverObject);
    int destroys = 0;
    Handlers[1] = [&](CInstance*, CInstance*) { ++destroys; };
    for (CInstance* instance : {early, late}) {
        instance->flags |= InstanceFlag_ManagedDestroyPending;
        ++PendingManagedDestroyCount;
    }
    // Frames 3 and 9 lie on either side of both the current frame 5 and the saved frame 7. Both
    // instances were alive when the state was saved, so both come back to life whichever side they
    // are on.
    early->managedDestroyFrame = 3;
    late->managedDestroyFrame = 9;
    Run_SetRollbackFrame(5);

    ASSERT_TRUE(Load(saved));
    EXPECT_TRUE(newer->flags & InstanceFlag_Destroyed) << "made after the saved frame";
    EXPECT_EQ(destroys, 0) << "without its destroy event";
    EXPECT_FALSE(late->flags & InstanceFlag_ManagedDestroyPending) << "read back into life from its record";
    EXPECT_FALSE(early->flags & InstanceFlag_ManagedDestroyPending) << "its record clears the bit too";
    EXPECT_EQ(PendingManagedDestroyCount, 0);
}

TEST_F(RollbackBlob, AnInstancePendingSinceTheLoadedFrameOrBeforeStaysPending)
{
    Make(MoverObject);
    const Saved saved = Save();
    // Unlike the instances of the test before, this one has no record to revive it, and unlike
    // `newer` there it was already pending, from frame 4. The load leaves it alone and keeps it in
    // the count.
    CInstance* gone = Make(MoverObject);
    gone->flags |= InstanceFlag_ManagedDestroyPending;
    ++PendingManagedDestroyCount;
    gone->managedDestroyFrame = 4;
    Run_SetRollbackFrame(5);
    ASSERT_TRUE(Load(saved));
    EXPECT_TRUE(gone->flags & InstanceFlag_ManagedDestroyPending);
    EXPECT_FALSE(gone->flags & InstanceFlag_Destroyed);
    EXPECT_EQ(PendingManagedDestroyCount, 1);
}

TEST_F(RollbackBlob, TheInputsAndTheRandomStateTravelWithTheState)
{
    Make(MoverObject);
    Random_SetSeed(42);
    const Saved saved = Save({1, 2, 3});
    // Drawn after the save, so the generator has moved on. Getting the same number again after the
    // load proves that the random state was put back.
    const uint32_t drawn = Random_Next32();
    // Sized to the three saved inputs before the call, and filled with zeros so that the expected
    // 1, 2, 3 must have been read from the state.
    std::vector<uint8_t> inputs(3, 0);
    ASSERT_TRUE(RollbackBlob_Load(saved.state.data(), int32_t(saved.state.size()), &saved.ids, inputs,
                                  [](const RollbackBlobHeader& header) { return header.frame == 7 && header.room == 0; }));
    EXPECT_EQ(inputs, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Random_Next32(), drawn);
}

// A sync test loads a state every frame while the collector marks and sweeps a step at a time:
// every struct a load makes, nested or shared, stays whole through the collections that run
// across the loads, and the structs the loads replace go.
TEST_F(RollbackBlob, StructsLoadedWhileACollectionRunsStepByStepStayWhole)
{
    constexpr int32_t kMovers = 64, kRounds = 80;
    const int64_t budget = GcGetTargetFrameTime();
    // With no time allowed per frame, the collector gets through as little as it can in each step,
    // so one collection stretches over several loads. The old budget is put back at the end
    // because the setting outlives the test.
    GcSetTargetFrameTime(0);
    std::vector<CInstance*> movers;
    for (int32_t i = 0; i < kMovers; ++i) {
        CInstance* mover = Make(MoverObject);
        GcAddRoot(mover);
        movers.push_back(mover);
        // Each odd mover takes the box of the even one before it, so mover 5 shares with mover 4.
        // The 64 movers therefore hold 32 boxes and 32 inner structs, 64 structs in all.
        if (i % 2 == 1) {
            Set(mover, "box", *Get(movers[size_t(i) - 1], "box"));
            continue;
        }
        RValue box{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValue inner{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Struct_Create(&box);
        Struct_Create(&inner);
        Struct_AddReal(&inner, "n", i);
        Struct_AddValue(&box, "inner", &inner);
        Set(mover, "box", box);
    }
    const Saved saved = Save();
    // A collection before counting removes leftovers of the set-up, so the baseline holds only
    // what is still reachable.
    GC_Collect(4);
    const int32_t liveAfterSave = LiveObjects();
    for (int32_t round = 0; round < kRounds; ++round) {
        // One step between loads keeps a collection in progress while the next load swaps structs
        // in and out. A struct missed by the marking would be swept in a later round and show up
        // broken below.
        GC_Collect(-1);
        ASSERT_TRUE(Load(saved));
    }
    GC_Collect(4);
    for (int32_t i = 0; i < kMovers; ++i) {
        RValue* box = Get(movers[size_t(i)], "box");
        ASSERT_EQ(RValueKind(box), ValueKind_Object) << i;
        // `i - i % 2` is the even partner: 7 gives 6, and 6 gives 6. The same number is the "n"
        // stored in the shared inner struct.
        EXPECT_EQ(box->object, Get(movers[size_t(i - i % 2)], "box")->object) << i << " shares its box again";
        RValue* inner = Struct_FindMember(box, "inner");
        ASSERT_NE(inner, nullptr) << i;
        EXPECT_EQ(RValueToReal(Struct_FindMember(inner, "n")), i - i % 2) << i;
    }
    // The loads make 80 * 64 = 5120 structs between them, so even a small part of them kept alive
    // by mistake would raise the count above the baseline.
    EXPECT_EQ(LiveObjects(), liveAfterSave) << "each load's structs replace the last load's";
    for (CInstance* mover : movers) GcRemoveRoot(mover);
    GcSetTargetFrameTime(budget);
}

// Every damaged blob is refused, whatever byte it ends at or whatever count it claims.
TEST_F(RollbackBlob, DamagedBlobsAreRefused)
{
    CInstance* a = Make(MoverObject);
    RValue shared{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Struct_Create(&shared);
    // The same struct is stored under two names, so its second appearance is written as a
    // reference to the first. That reference is what the last damage below aims at.
    Set(a, "one", shared);
    Set(a, "two", shared);
    RValueFree(&shared);
    Set(a, "hp", RValue_Real(1));
    const Saved saved = Save({9});
    std::vector<uint8_t> inputs(1, 0);
    // Differs from the fixture's Load in checking the header's room, which the test of room 9999
    // needs, and in passing room for the one saved input.
    auto load = [&](const std::vector<uint8_t>& bytes, bool withIds) {
        const bool loaded = RollbackBlob_Load(bytes.data(), int32_t(bytes.size()), withIds ? &saved.ids : nullptr, inputs,
                                              [](const RollbackBlobHeader& header) { return Room_IndexValid(header.room); });
        KeepNewInstances();
        return loaded;
    };
    ErrorsShown shown;
    // Stops one byte short of the full length, since the whole blob is valid and is loaded at the
    // end.
    for (size_t cut = 0; cut < saved.state.size(); ++cut) {
        std::vector<uint8_t> bytes(saved.state.begin(), saved.state.begin() + cut);
        ErrorsOf([&] { EXPECT_FALSE(load(bytes, true)) << "cut at " << cut; });
    }
    // Works on a copy and overwrites four bytes at the given offset, so each kind of damage is
    // tried alone.
    auto with = [&](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = saved.state;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    EXPECT_FALSE(load(with(12, INT32_MAX), false)) << "an instance count past the bytes";
    EXPECT_FALSE(load(with(8, 9999), false)) << "a room the game does not have";
    // The instance count takes bytes 12 to 15, and 194 bytes of the first record come before its
    // member count, which puts that at 210. A change to the record's layout has to be followed
    // here, or another field is damaged instead.
    const size_t members = 12 + 4 + 194;  // the member count of the first record
    EXPECT_FALSE(load(with(members, INT32_MAX), true)) << "a member count past the bytes";
    // The second "shared" member names object 0 as seen: renumbered, it names an object never read.
    std::vector<uint8_t> bytes = saved.state;
    const uint8_t seen[] = {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // a struct, marker 1, object 0
    bool renumbered = false;
    // Adding to `i` rather than subtracting from the size keeps the unsigned bound right even for
    // a state shorter than the pattern.
    for (size_t i = 0; i + sizeof seen <= bytes.size() && !renumbered; ++i)
        if (std::memcmp(bytes.data() + i, seen, sizeof seen) == 0) {
            // Byte 12 of the pattern is the marker and bytes 13 to 16 are the object number,
            // lowest byte first. Writing 7 at 13 turns object 0 into object 7, the number in the
            // expected message.
            bytes[i + 13] = 7;
            renumbered = true;
        }
    ASSERT_TRUE(renumbered);
    const std::string printed = ErrorsOf([&] { EXPECT_FALSE(load(bytes, true)); });
    EXPECT_TRUE(Mentions(printed, "RefID 7 has no object (malformed input?).")) << printed;
    // The undamaged state still loads after all the refusals, so a refused load leaves the game
    // able to take a good one.
    EXPECT_TRUE(load(saved.state, true));
}

// A method of the builtin, made by the `method` builtin, bound to `self` unless that is undefined.
RValue MethodOf(const char* builtin, const RValue& self)
{
    // The arguments only borrow `self`, so the caller still frees its own value, and the returned
    // method is the caller's to free as well.
    RValue arguments[2] = {self, RValue_Real(Builtin_FindIndex(builtin))};
    RValue method{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Builtin_Call(BuiltinFunctions.entries[Builtin_FindIndex("method")], method, nullptr, nullptr, 2, arguments);
    return method;
}

const CScriptRef* AsMethod(const RValue* value)
{
    // The kind is tested before the object pointer is read, because the value's fields share
    // storage, and IsMethod is asked before the cast. Any other value gives null, which the tests
    // check before using the result.
    return RValueKind(value) == ValueKind_Object && value->object != nullptr && value->object->IsMethod()
               ? static_cast<const CScriptRef*>(value->object)
               : nullptr;
}

// The position of the first byte run in the state; the test fails when it is not there.
size_t Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& run)
{
    const auto found = std::search(bytes.begin(), bytes.end(), run.begin(), run.end());
    EXPECT_NE(found, bytes.end());
    return size_t(found - bytes.begin());
}

TEST_F(RollbackBlob, MethodsComeBackByTheirFunctionWithTheirBoundSelf)
{
    CInstance* a = Make(MoverObject);
    RValue box{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Struct_Create(&box);
    Set(a, "box", box);
    RValue bound = MethodOf("string_length", box);
    RValueFree(&box);
    Set(a, "bound", bound);
    RValue loose = MethodOf("string_upper", RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined});
    Set(a, "loose", loose);
    // The indices are taken while the local values still hold the methods, which are freed just
    // below. They are found at run time, so the test does not depend on the order of the builtin
    // table.
    const int32_t length = Method_GetFunctionIndex(AsMethod(&bound));
    const int32_t upper = Method_GetFunctionIndex(AsMethod(&loose));
    ASSERT_GE(length, 0);
    ASSERT_GE(upper, 0);
    RValueFree(&bound);
    RValueFree(&loose);
    const Saved saved = Save();
    // Overwritten with numbers, so a method found after the load was made from the state.
    Set(a, "bound", RValue_Real(0));
    Set(a, "loose", RValue_Real(0));

    ASSERT_TRUE(Load(saved));
    const CScriptRef* boundBack = AsMethod(Get(a, "bound"));
    const CScriptRef* looseBack = AsMethod(Get(a, "loose"));
    ASSERT_NE(boundBack, nullptr);
    ASSERT_NE(looseBack, nullptr);
    EXPECT_EQ(Method_GetFunctionIndex(boundBack), length);
    EXPECT_EQ(Method_GetFunctionIndex(looseBack), upper);
    ASSERT_EQ(RValueKind(&boundBack->boundSelf), ValueKind_Object);
    EXPECT_EQ(boundBack->boundSelf.object, Get(a, "box")->object) << "the bound self is the struct the instance holds";
    // A method made with an undefined self comes back with the unset kind, not with the undefined
    // value that was passed in.
    EXPECT_EQ(RValueKind(&looseBack->boundSelf), ValueKind_Unset);

    // A function index that names nothing (a state from elsewhere may hold any) reads as undefined.
    std::vector<uint8_t> bytes = saved.state;
    // Looks for the index as four bytes, lowest first, followed by four zero bytes. The zeros make
    // a chance match elsewhere in the state less likely.
    const size_t at = Find(bytes, {uint8_t(upper), uint8_t(upper >> 8), uint8_t(upper >> 16), uint8_t(upper >> 24), 0, 0, 0, 0});
    const int32_t nothing = 0x7FFFFF00;
    std::memcpy(bytes.data() + at, &nothing, 4);
    // The load succeeds here: an unknown function costs only that one member, while broken counts
    // or object numbers refuse the whole state. 0x7FFFFF00 is the 2147483392 of the message.
    const std::string printed = ErrorsOf([&] { EXPECT_TRUE(Load(Saved{bytes, saved.ids})); });
    EXPECT_TRUE(Mentions(printed, "Function index 2147483392 names no script or builtin (malformed input?).")) << printed;
    EXPECT_EQ(RValueKind(Get(a, "loose")), ValueKind_Undefined);
}

TEST_F(RollbackBlob, AnimationCurvesComeBackWithTheirChannelsAndPoints)
{
    CInstance* a = Make(MoverObject);
    auto* curve = new CAnimCurve;
    SequenceText_Set(curve->name, "wave");
    auto* channel = new CAnimCurveChannel;
    SequenceText_Set(channel->name, "x");
    channel->curveType = AnimCurve_Bezier;
    channel->iterations = 8;
    CCurvePoint* points[2] = {new CCurvePoint, new CCurvePoint};
    // The values 0.5, 0.25 and -0.125 are exact in binary, so they can be compared for equality
    // after the round trip.
    points[1]->posx = 1;
    points[1]->value = 0.5f;
    points[0]->outHandleX = 0.25f;
    points[1]->inHandleY = -0.125f;
    channel->SetPoints(points, 2);
    curve->SetChannels(&channel, 1);
    Set(a, "curve", RValue{.object = curve, .flags = 0, .kind = ValueKind_Object});
    // The second point is reached both through the curve and directly, so the state has to handle
    // a point inside a curve and one held as a value by itself.
    Set(a, "point", RValue{.object = points[1], .flags = 0, .kind = ValueKind_Object});
    // Evaluated before the save and compared after the load, which checks the type, the iterations
    // and the points working together and not just field by field.
    const float halfway = channel->Evaluate(0.5f);
    const Saved saved = Save();

    ASSERT_TRUE(Load(saved));
    const RValue* curveBack = Get(a, "curve");
    ASSERT_EQ(RValueKind(curveBack), ValueKind_Object);
    ASSERT_EQ(curveBack->object->objectKind, ObjectKind_AnimCurve);
    const auto* back = static_cast<const CAnimCurve*>(curveBack->object);
    EXPECT_NE(back, curve);
    EXPECT_STREQ(back->name, "wave");
    EXPECT_FALSE(CAnimCurveManager::Contains(back)) << "a curve read again is no new entry of the curve table";
    ASSERT_EQ(back->channelCount, 1);
    CAnimCurveChannel* channelBack = back->channels[0];
    EXPECT_STREQ(channelBack->name, "x");
    EXPECT_EQ(channelBack->curveType, AnimCurve_Bezier);
    EXPECT_EQ(channelBack->iterations, 8);
    ASSERT_EQ(channelBack->pointCount, 2);
    EXPECT_EQ(channelBack->points[0]->outHandleX, 0.25f);
    EXPECT_EQ(channelBack->points[1]->inHandleY, -0.125f);
    EXPECT_EQ(channelBack->Evaluate(0.5f), halfway);
    const RValue* pointBack = Get(a, "point");
    ASSERT_EQ(RValueKind(pointBack), ValueKind_Object);
    ASSERT_EQ(pointBack->object->objectKind, ObjectKind_CurvePoint);
    EXPECT_EQ(static_cast<const CCurvePoint*>(pointBack->object)->value, 0.5f);
    // Saving what was loaded gives the same bytes, so nothing the state records was lost or
    // reordered, including fields not checked one by one above.
    EXPECT_EQ(Save().state, saved.state);

    ErrorsShown shown;
    // Repeats the cutting test on a state with curve, channel and point records, so their readers
    // also meet an end at every byte.
    for (size_t cut = 0; cut < saved.state.size(); ++cut) {
        const Saved damaged{std::vector<uint8_t>(saved.state.begin(), saved.state.begin() + cut), saved.ids};
        ErrorsOf([&] { EXPECT_FALSE(Load(damaged)) << "cut at " << cut; });
    }
}

std::string DiffOf(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
{
    // The report is printed rather than returned, so standard output is captured around it.
    // Captures cannot be nested, so this must not be called while another one is open.
    testing::internal::CaptureStdout();
    Rollback_DiffGameStates(first.data(), int32_t(first.size()), second.data(), int32_t(second.size()));
    return testing::internal::GetCapturedStdout();
}

TEST_F(RollbackBlob, TheDesyncReportNamesWhatDiffers)
{
    CInstance* a = Make(MoverObject);
    Set(a, "hp", RValue_Real(3));
    const Saved saved = Save();
    // For equal states the reported position is the size itself, the place where the comparison
    // ran out of bytes.
    EXPECT_EQ(DiffOf(saved.state, saved.state), "============= Diff =============\nDiff at byte position " +
                                                    std::to_string(saved.state.size()) +
                                                    "\n=========== End Diff ===========\n");

    std::vector<uint8_t> laterFrame = saved.state;
    // The frame is at the start of the state with its lowest byte first, so changing byte 0 turns
    // frame 7 into 8.
    laterFrame[0] = 8;
    EXPECT_EQ(DiffOf(saved.state, laterFrame), "============= Diff =============\nDiff at byte position 0\n"
                                               "Diff in current frame: base: 7 rollback: 8\n"
                                               "=========== End Diff ===========\n");

    // Near 3 neighbouring floats are about 0.00000024 apart, so 3.0000001 becomes 3 in single
    // precision while its double bytes differ. The report still gives a byte position, so only the
    // line about "hp" must be absent.
    Set(a, "hp", RValue_Real(3.0000001));
    EXPECT_EQ(Save().state.size(), saved.state.size());
    EXPECT_EQ(DiffOf(saved.state, Save().state).find("diff in varMap.hp"), std::string::npos)
        << "numbers that differ beyond single precision are not reported";
    Set(a, "hp", RValue_Real(4));
    a->x = 2;
    const std::string printed = DiffOf(saved.state, Save().state);
    EXPECT_TRUE(Mentions(printed, "Instance 0 (mover) diff in i_x: 0.000000 2.000000\n")) << printed;
    EXPECT_TRUE(Mentions(printed, "Instance 0 (mover) diff in varMap.hp: 3.000000 4.000000\n")) << printed;
}

// A curve "wave" of one channel "x" with two points, the second at (1, 0.5).
CAnimCurve* WaveCurve()
{
    // Each call builds a new curve, so the before and after states of a row share no object and a
    // change to one cannot leak into the other.
    auto* curve = new CAnimCurve;
    SequenceText_Set(curve->name, "wave");
    auto* channel = new CAnimCurveChannel;
    SequenceText_Set(channel->name, "x");
    channel->curveType = AnimCurve_Bezier;
    CCurvePoint* points[2] = {new CCurvePoint, new CCurvePoint};
    points[1]->posx = 1;
    points[1]->value = 0.5f;
    channel->SetPoints(points, 2);
    curve->SetChannels(&channel, 1);
    return curve;
}

// Only wraps the pointer; it takes no reference of its own.
RValue ObjectValueOf(KWObjectBase* object) { return RValue{.object = object, .flags = 0, .kind = ValueKind_Object}; }

TEST_F(RollbackBlob, TheDesyncReportComparesEveryObjectKind)
{
    // Each row stores one value, replaces it with one that differs in a single respect, and names
    // the line the report must then contain. The steps are plain function pointers, so they
    // capture nothing and get the instance as an argument.
    struct Row {
        const char* what;
        void (*before)(CInstance* a);
        void (*after)(CInstance* a);
        const char* line;
    };
    const Row rows[] = {
        {"a method's bound self",
         [](CInstance* a) { Set(a, "m", MethodOf("string_length", RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined})); },
         [](CInstance* a) {
             // The row changes the bound self from undefined to a struct. The expected line prints
             // the two kinds as numbers, 5 for undefined and 6 for an object.
             RValue box{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
             Struct_Create(&box);
             Set(a, "m", MethodOf("string_length", box));
             RValueFree(&box);
         },
         "Instance 0 (mover) diff in kind of rvalues of varMap.m: 5 6\n"},
        {"a curve's name", [](CInstance* a) { Set(a, "curve", ObjectValueOf(WaveCurve())); },
         [](CInstance* a) {
             CAnimCurve* curve = WaveCurve();
             SequenceText_Set(curve->name, "wavy");
             Set(a, "curve", ObjectValueOf(curve));
         },
         "Instance 0 (mover) diff in varMap.curve.name: wave wavy\n"},
        {"a channel's curve type", [](CInstance* a) { Set(a, "curve", ObjectValueOf(WaveCurve())); },
         [](CInstance* a) {
             CAnimCurve* curve = WaveCurve();
             // The curve was built as Bezier, so the report shows the types as 2 and then 0 for
             // linear.
             curve->channels[0]->curveType = AnimCurve_Linear;
             Set(a, "curve", ObjectValueOf(curve));
         },
         "Instance 0 (mover) diff in varMap.curve.channels[0].curveType: 2 0\n"},
        {"a point of a curve", [](CInstance* a) { Set(a, "curve", ObjectValueOf(WaveCurve())); },
         [](CInstance* a) {
             CAnimCurve* curve = WaveCurve();
             // The difference lies three levels down, and the expected path names each step by its
             // index: channel 0, then point 1.
             curve->channels[0]->points[1]->value = 0.75f;
             Set(a, "curve", ObjectValueOf(curve));
         },
         "Instance 0 (mover) diff in varMap.curve.channels[0].points[1].value: 0.500000 0.750000\n"},
        {"a point alone", [](CInstance* a) { Set(a, "point", ObjectValueOf(new CCurvePoint)); },
         [](CInstance* a) {
             auto* point = new CCurvePoint;
             point->outHandleY = 2;
             Set(a, "point", ObjectValueOf(point));
         },
         "Instance 0 (mover) diff in varMap.point.outHandleY: 0.000000 2.000000\n"},
        {"a struct with members and one without",
         [](CInstance* a) {
             RValue box{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
             Struct_Create(&box);
             Set(a, "box", box);
             RValueFree(&box);
         },
         [](CInstance* a) {
             RValue box{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
             Struct_Create(&box);
             // One struct has a member and the other has none, so the report compares whether a
             // member map exists, 0x0 against 0x1, before any member could be compared.
             Struct_AddReal(&box, "n", 1);
             Set(a, "box", box);
             RValueFree(&box);
         },
         "Instance 0 (mover) diff in varMap.box obj varmaps: 0x0 0x1\n"},
    };
    CInstance* a = Make(MoverObject);
    for (const Row& row : rows) {
        // All rows use the same instance. Values left by earlier rows are in both of a row's
        // states, so they add no difference.
        row.before(a);
        const Saved before = Save();
        row.after(a);
        const std::string printed = DiffOf(before.state, Save().state);
        EXPECT_TRUE(Mentions(printed, row.line)) << row.what << ":\n" << printed;
        // Compares the state with itself to show that the object kind of this row is not reported
        // when nothing changed.
        const std::string same = DiffOf(before.state, before.state);
        EXPECT_EQ(same.find("Instance 0"), std::string::npos) << row.what << ":\n" << same;
    }
}

TEST_F(RollbackBlob, AValueAloneRoundTrips)
{
    RValue prefs{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Struct_Create(&prefs);
    Struct_AddText(&prefs, "colour", "red");
    const std::vector<uint8_t> bytes = RollbackValue_Encode(&prefs);
    // The struct is freed before decoding, so the value read back can only rest on the bytes.
    RValueFree(&prefs);
    RValue back;
    ASSERT_TRUE(RollbackValue_Decode(bytes.data(), int32_t(bytes.size()), &back));
    EXPECT_STREQ(RValueStringText(Struct_FindMember(&back, "colour")), "red");
    RValueFree(&back);
    // One missing byte is enough for a refusal, and the output is then undefined, so a caller
    // never holds a half-read value.
    EXPECT_FALSE(RollbackValue_Decode(bytes.data(), int32_t(bytes.size()) - 1, &back));
    EXPECT_EQ(RValueKind(&back), ValueKind_Undefined);
}

}  // namespace
