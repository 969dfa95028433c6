// The test game run against the runner: link binding, an event function, scripts that throw
// through frames, and the interface pieces it is made of.
#include "core/arrays/array_value.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/data_image/data_image_reader.h"
#include "core/errors/script_exception.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/method_call.h"
#include "core/objects/object_prototypes.h"
#include "core/objects/variable_names.h"
#include "core/streams/buffer.h"
#include "core/streams/value_stream.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"
#include "script/code/compiled_calls.h"
#include "script/code/compiled_values.h"
#include "script/code/test_game.h"
#include "script/instances/instance_table.h"
#include "script/variables/global_variables.h"
#include "script/variables/variable_targets.h"
#include "script/variables/with_iterator.h"
#include "shell/datafile/game_link_binding.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using test_game::observed;

RValue NumberValue(double number) { return RValue{.real = number, .flags = 0, .kind = ValueKind_Number}; }
RValue UndefinedValue() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }
// A failed read leaves this kind in its output, as the read of x on a struct shows further down,
// whereas undefined is a value that a script can hold.
RValue UnsetValue() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Unset}; }

// Gives -1 for a null pointer as well as for a struct, so the lists of visited ids can tell an
// instance from anything else. The kind is checked before the downcast because the id exists only
// in an instance.
int32_t ObjectIdOf(KWObjectBase* object)
{
    return object && object->objectKind == ObjectKind_Instance ? static_cast<CInstance*>(object)->id : -1;
}

// Written by RecordSelf and read after a call to learn which self the callee got. Nothing resets
// it, so a check proves something only when the expected object differs from the one recorded
// before.
KWObjectBase* seenSelf;
// Has the signature of a compiled script, so MakeMethod can wrap it. It hands the result pointer
// back without writing through it.
RValue* RecordSelf(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    seenSelf = self;
    return result;
}

// An array of two elements in the instance's trail, held by the variable alone.
void GiveATrailOfTwo(CInstance* instance)
{
    RValue array = ArrayValue(NewArray(2));
    // The count is set by hand to stand for this local's own reference. The slot write below
    // raises it to 2 for the member, and the free brings it back to 1.
    array.array->referenceCount = 1;
    Variable_WriteBySlot(instance, test_game::trail.id, ArrayIndex_None, &array);
    RValueFree(&array);
}

}  // namespace

TEST_F(LinkTest, TheLoaderBindsEveryRecordByName)
{
    using namespace test_game;
    // Addresses are compared here, not contents: the link has to refer to the very variable on
    // which compiled functions push their frames.
    EXPECT_EQ(CurrentGameLink->stackTraceHead, &StackTraceHead);
    EXPECT_EQ(add.id, 0);
    EXPECT_EQ(visit.id, 1);
    EXPECT_EQ(fail.id, 2);
    // x is known to the built-in variable table and takes its id from there, while the game's own
    // variables are numbered from 100000.
    EXPECT_EQ(x.id, Variable_FindBuiltin("x"));
    EXPECT_GE(hp.id, 100000);
    EXPECT_NE(hp.id, trail.id);
    EXPECT_NE(trail.id, hits.id);
    EXPECT_GE(score.id, 100000) << "own variables too end up with ids by the older name rule";
    // This variable is expected at exactly 100005, and the name table has to agree in both
    // directions, from name to id and from id to name.
    EXPECT_EQ(fixedVariable.id, 100005);
    EXPECT_EQ(VarName_Find("fixed_variable"), 100005);
    EXPECT_STREQ(VarName_GetName(100005), "fixed_variable");
    // Script indices, variable ids and instance ids all lie from 100000 up in these tests, so a
    // number alone does not tell which of them it is.
    EXPECT_EQ(outer.id, 100000);
    EXPECT_EQ(inner.id, 100001);
}

TEST_F(LinkTest, ANameThatCannotBeBoundFailsWithTheLoadersMessage)
{
    // Each case installs a fill function that puts one record into the link which no table can
    // resolve, one in the list of builtins and one in the list of variables.
    struct Case {
        GameLinkFillFn fill;
        const char* message;
    } cases[] = {
        {[](GameLink* link) {
             // The record and its list are static because the link keeps pointers to them after
             // the fill function has returned; locals would be gone by the time the names are
             // bound. The null entry ends the list.
             static LinkRecord missing{"no_such_builtin", 0};
             static LinkRecord* records[] = {&missing, nullptr};
             link->builtinRecords = records;
             return false;
         },
         "Error on load\nUnable to find function no_such_builtin"},
        {[](GameLink* link) {
             // A record without a name has to fail like an unknown one, with the name part of the
             // message left empty.
             static LinkRecord unnamed{nullptr, -1};
             static LinkRecord* records[] = {&unnamed, nullptr};
             link->variableRecords = records;
             return false;
         },
         "Error on load\nUnable to find variable "},
    };
    for (const Case& c : cases) {
        GameLink_SetFill(c.fill);
        // Loading has to come before binding, because it brings in the lists that binding walks.
        // It stands outside the try block, so an exception from it fails the test and cannot pass
        // for the expected one.
        GameLink_Load();
        try {
            GameLink_BindRecords();
            // Reached only when binding did not throw, so a wrongly accepted record is reported
            // with the message it should have caused.
            ADD_FAILURE() << c.message;
        } catch (const DataFileError& error) {
            EXPECT_EQ(error.message, c.message);
        }
    }
}

TEST_F(LinkTest, AnEventReadsAndWritesVariablesCallsABuiltinAndVisitsEveryInstanceWithWith)
{
    CInstance* a = Spawn(100001, ObjPlayer, 5);
    Spawn(100002, ObjEnemy);
    Spawn(100003, ObjBoss);
    CInstance* destroyed = Spawn(100004, ObjEnemy);
    // This instance can still be looked up, but the with inside the event has to step over it,
    // which is why its hits stay at 0 below.
    destroyed->flags |= InstanceFlag_Destroyed;
    // A recognisable owner lets the last check tell restoring from clearing: null at the end would
    // mean that the event lost its caller's owner.
    KWObjectBase* callerOwner = NewStruct();
    CurrentArrayOwner = callerOwner;

    test_game::PlayerStep(a, a);

    // A fresh instance has hp 3, as later tests read from instances they never wrote, so the event
    // has taken one away.
    EXPECT_EQ(NumberOf(a, test_game::hp), 2);
    EXPECT_EQ(a->x, 15.0f) << "x went through its setter with the builtin's sum";
    using Visit = std::pair<int32_t, int32_t>;
    // Each pair is the visited self followed by its other. The instance that runs the event is
    // visited too, as the last one, and is then its own other.
    EXPECT_EQ(observed.visits, (std::vector<Visit>{{100003, 100001}, {100002, 100001}, {100001, 100001}}))
        << "last to first, with other the outer self";
    for (int32_t id : {100001, 100002, 100003}) EXPECT_EQ(NumberOf(Instance_FindById(id), test_game::hits), 1);
    EXPECT_EQ(NumberOf(destroyed, test_game::hits), 0);
    RValue trail = UnsetValue();
    ASSERT_TRUE(Variable_ReadBySlot(a, test_game::trail.id, ArrayIndex_None, &trail, false, false));
    // This check is fatal because the ones after it follow the array pointer, which means
    // something only when the value has this kind.
    ASSERT_EQ(RValueKind(&trail), ValueKind_Array);
    EXPECT_EQ(trail.array->length, 2);
    // The two elements equal what x and hp hold after the event, 15 and 2.
    EXPECT_EQ(trail.array->elements[0].real, 15);
    EXPECT_EQ(trail.array->elements[1].real, 2);
    EXPECT_EQ(trail.array->referenceCount, 2) << "the member and this read; the local was released";
    RValueFree(&trail);
    EXPECT_EQ(StackTraceHead, nullptr);
    EXPECT_EQ(CurrentArrayOwner, callerOwner);
}

TEST_F(LinkTest, AThrowUnwindsThroughFramesAndRestoresWhatTheyChanged)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    Spawn(100002, ObjEnemy);
    KWObjectBase* callerOwner = NewStruct();
    CurrentArrayOwner = callerOwner;
    // The owner and the builtin name get recognisable values before the call, so the checks after
    // the catch can tell a restored value from one that was merely reset.
    CurrentBuiltinName = "caller";
    RValue argument = NumberValue(13);
    RValue* args[] = {&argument};
    RValue result = UndefinedValue();

    // If nothing is thrown this stays unset and reads as 0, so the comparison with 13 also proves
    // that the exception arrived with the script's argument as its value.
    RValue thrown = UnsetValue();
    try {
        test_game::ScrOuter(a, a, &result, 1, args);
    } catch (const KWVSLException& exception) {
        thrown = exception.value;
    }

    EXPECT_EQ(thrown.real, 13);
    // The innermost frame comes first, each with the line it had reached. The trace must have been
    // taken before unwinding, since the list of frames is empty by the time it is checked.
    EXPECT_EQ(observed.trace, (std::vector<std::string>{"vsl_Script_scr_inner:3", "vsl_Script_scr_outer:2"}));
    // While the throw was under way the current builtin was test_throw; three lines down the
    // caller's name has to be back.
    EXPECT_EQ(observed.builtinName, "test_throw");
    EXPECT_EQ(StackTraceHead, nullptr);
    EXPECT_EQ(CurrentArrayOwner, callerOwner);
    EXPECT_STREQ(CurrentBuiltinName, "caller");
    RValue kept = UnsetValue();
    ASSERT_TRUE(Variable_GlobalRead(test_game::score.id, ArrayIndex_None, &kept, false, false));
    ASSERT_EQ(RValueKind(&kept), ValueKind_Array);
    // A count of 3 would mean that unwinding skipped the release of the script's local.
    EXPECT_EQ(kept.array->referenceCount, 2) << "the global and this read; the script's local was released";
    RValueFree(&kept);
    // The name is global and a builtin call puts back whatever it found, so the test of calls by
    // index sees null after its call only if it was null before.
    CurrentBuiltinName = nullptr;
}

TEST_F(LinkTest, AnArgumentPackAlwaysHasTwoArgumentsAndHoldsCopies)
{
    {
        ScriptArgs none;
        ScriptArgs_Init(&none, 0, nullptr);
        // With no arguments passed, the pack is filled up with undefined values, so the first two
        // entries can be read whatever the count was. The check is fatal because the next lines
        // index both.
        ASSERT_EQ(none.count, 2);
        EXPECT_EQ(RValueKind(none.pointers[0]), ValueKind_Undefined);
        EXPECT_EQ(RValueKind(none.pointers[1]), ValueKind_Undefined);
    }
    RValue array = ArrayValue(NewArray(2));
    array.array->referenceCount = 1;
    RValue three = NumberValue(3);
    // The first and third entries point at the same value, so the pack also has to cope with an
    // argument that is passed twice.
    RValue* args[] = {&three, &array, &three};
    ScriptArgs pack;
    ScriptArgs_Init(&pack, 3, args);
    ASSERT_EQ(pack.count, 3);
    // The pack copies the value and not the array behind it: the pointer is the same and the count
    // goes from 1 to 2. Freeing the pack takes it back to 1.
    EXPECT_EQ(pack.pointers[1]->array, array.array);
    EXPECT_EQ(array.array->referenceCount, 2);
    ScriptArgs_Free(&pack);
    EXPECT_EQ(array.array->referenceCount, 1);
    // The pointer list is cleared along with the references, so a freed pack no longer points at
    // values it has given up.
    EXPECT_EQ(pack.pointers, nullptr);
    RValueFree(&array);
}

TEST_F(LinkTest, WithVisitsWhatItsTargetNames)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    Spawn(100002, ObjEnemy);
    Spawn(100003, ObjBoss);
    // The two inactive instances belong to objects that are targeted below. ObjEnemy covers four
    // instances here, bosses included, and yields 2 visits; ObjBoss covers two and yields 1.
    Spawn(100004, ObjEnemy)->flags |= InstanceFlag_Destroyed;
    Spawn(100005, ObjBoss)->flags |= InstanceFlag_Deactivated;
    CInstance* b = static_cast<CInstance*>(Instance_FindById(100002));
    KWObjectBase* structure = NewStruct();
    RValue array = ArrayValue(NewArray(1));
    array.array->referenceCount = 1;
    struct Case {
        // Numbers are told apart by range. -1 and -6 give the self, -2 the other and -3 every
        // active instance. An object index gives its active instances with those of its
        // descendants, so ObjEnemy finds boss 100003 too. A number such as 100002 gives that one
        // instance, or nobody when it is destroyed.
        RValue target;
        // The value WithIterator_Begin returns: the number of visits, 0 for a target that matches
        // nobody, and -1 for undefined, -4, -5, -7 and the array. Of these the array alone also
        // prints an error.
        int32_t count;
        std::vector<int32_t> visited;  // self ids in order; -1 for a struct
        bool reported;
    } cases[] = {
        {UndefinedValue(), -1, {}, false},
        {NumberValue(-4), -1, {}, false},
        {NumberValue(-5), -1, {}, false},
        {NumberValue(-7), -1, {}, false},
        {NumberValue(-1), 1, {100001}, false},
        {NumberValue(-6), 1, {100001}, false},
        {NumberValue(-2), 1, {100002}, false},
        {NumberValue(-3), 3, {100003, 100002, 100001}, false},
        {NumberValue(ObjEnemy), 2, {100003, 100002}, false},
        {NumberValue(ObjBoss), 1, {100003}, false},
        {NumberValue(7), 0, {}, false},
        {NumberValue(100002), 1, {100002}, false},
        {NumberValue(100004), 0, {}, false},
        {NumberValue(100099), 0, {}, false},
        {NumberValue(-9), 0, {}, false},
        {ObjectValue(structure), 1, {-1}, false},
        {ObjectValue(nullptr), 0, {}, false},
        {array, -1, {}, true},
    };
    for (const Case& c : cases) {
        // Both pointers are set afresh for each case, because the iterator rewrites them through
        // the addresses it is given.
        KWObjectBase* self = a;
        KWObjectBase* other = b;
        std::vector<int32_t> visited;
        int32_t count = 0;
        const std::string printed = ErrorsOf([&] {
            WithIterator with;
            count = WithIterator_Begin(&with, &self, &other, &c.target);
            // A positive count means that self already stands on the first target, so the body
            // runs once before the first step. That is why the loop tests at its end.
            if (count > 0) {
                do {
                    visited.push_back(ObjectIdOf(self));
                    EXPECT_EQ(other, a) << "other is the outer self";
                } while (WithIterator_Next(&with, &self));
                EXPECT_FALSE(WithIterator_Next(&with, &self)) << "the end stays the end";
            }
            // This runs for counts of 0 and -1 as well. It needs the same two variables that were
            // passed at the start, and the last two checks show that they come back in every case.
            WithIterator_End(&with, &self, &other);
        });
        SCOPED_TRACE(c.target.real);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(Mentions(printed, "invalid with reference"), c.reported);
        EXPECT_EQ(self, a);
        EXPECT_EQ(other, b);
    }
    // The copy of the array in the table of cases is a plain copy that took no reference, so one
    // free matches the one reference set above.
    RValueFree(&array);
}

TEST_F(LinkTest, AWithOverAllSkipsInactiveInstancesWhereverTheyStandInTheList)
{
    std::vector<CInstance*> spawned;
    // Spawn order is list order here, so flags[i] in the cases belongs to the instance 100001 + i.
    for (int32_t id = 100001; id <= 100004; ++id) spawned.push_back(Spawn(id, ObjEnemy));
    // The walk goes from the end of the list to its start, so inactive instances are placed at the
    // first step, in the middle and at the last step. In the second case the walk passes over
    // 100004 and 100003 before its first visit, to 100002.
    struct Case {
        std::vector<uint32_t> flags;  // per instance, in list order
        std::vector<int32_t> visited;
    } cases[] = {
        {{0, 0, 0, 0}, {100004, 100003, 100002, 100001}},
        {{0, 0, InstanceFlag_Destroyed, InstanceFlag_Deactivated}, {100002, 100001}},
        {{InstanceFlag_Deactivated, 0, InstanceFlag_Destroyed, 0}, {100004, 100002}},
        {{0, InstanceFlag_Destroyed, InstanceFlag_Destroyed, InstanceFlag_Destroyed}, {100001}},
        {{InstanceFlag_Destroyed, InstanceFlag_Deactivated, InstanceFlag_Destroyed, InstanceFlag_Deactivated}, {}},
    };
    for (const Case& c : cases) {
        // The four instances are reused, so the inactive bits of the case before are cleared
        // first. The other flags set at spawning stay as they are.
        for (size_t i = 0; i < spawned.size(); ++i)
            spawned[i]->flags = (spawned[i]->flags & ~InstanceFlags_Inactive) | c.flags[i];
        // The outer self may itself be inactive, as in the third and last cases. It is then not
        // visited, but it still has to come back at the end.
        KWObjectBase* self = spawned[0];
        KWObjectBase* other = nullptr;
        std::vector<int32_t> visited;
        const RValue all = NumberValue(-3);
        WithIterator with;
        const int32_t count = WithIterator_Begin(&with, &self, &other, &all);
        if (count > 0) {
            do visited.push_back(ObjectIdOf(self));
            while (WithIterator_Next(&with, &self));
            EXPECT_FALSE(WithIterator_Next(&with, &self)) << "the end stays the end";
        }
        WithIterator_End(&with, &self, &other);
        // The count leaves out the inactive instances from the start. When all four are inactive
        // it is 0 and not -1, since the target itself is a valid one.
        EXPECT_EQ(count, static_cast<int32_t>(c.visited.size()));
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(self, spawned[0]);
    }
}

TEST_F(LinkTest, AWithOverAnObjectGivesSelfAndOtherBackAtItsEnd)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    CInstance* b = Spawn(100002, ObjEnemy);
    Spawn(100003, ObjEnemy);
    // The index 7 has no instances, so the body never runs and the end of the with has to hold
    // without it.
    for (int32_t object : {ObjEnemy, 7}) {
        KWObjectBase* self = a;
        KWObjectBase* other = b;
        WithIterator with;
        // This entry point takes the object index itself instead of a script value. It follows the
        // same order as the general one: begin, step while there is a target, end.
        if (WithIterator_BeginObject(&with, &self, &other, object) > 0) {
            do EXPECT_EQ(other, a) << "other is the outer self";
            while (WithIterator_Next(&with, &self));
        }
        WithIterator_End(&with, &self, &other);
        EXPECT_EQ(self, a) << object;
        EXPECT_EQ(other, b) << object;
    }
}

TEST_F(LinkTest, ABuiltinCallByIndexNamesTheBuiltinAndStartsFromAnUndefinedResult)
{
    RValue two = NumberValue(2);
    RValue* args[] = {&two, &two};
    // The result starts with a value of another kind, so the kind check below shows that nothing
    // of it is left after the call stores 2 + 2 = 4.
    RValue result = MakeString("old");
    CallBuiltinByIndex(nullptr, nullptr, &result, 2, test_game::add.id, args);
    EXPECT_EQ(RValueKind(&result), ValueKind_Number);
    EXPECT_EQ(result.real, 4);
    EXPECT_EQ(CurrentBuiltinName, nullptr);
    // An index this large has no entry in the table; the call has to report it instead of jumping
    // through it.
    const std::string printed = ErrorsOf([&] { CallBuiltinByIndex(nullptr, nullptr, &result, 0, 4000, nullptr); });
    EXPECT_TRUE(Mentions(printed, "attempting to call invalid function with script index 4000")) << printed;
}

TEST_F(LinkTest, MethodCallsGoThroughNumbersAndMethodValues)
{
    RValue two = NumberValue(2);
    RValue* args[] = {&two, &two};
    RValue result = NumberValue(0);
    // A plain number used as a method is taken as a function index. Here it is the index of the
    // builtin that adds, so the outcome matches the call by index.
    const RValue builtin = NumberValue(test_game::add.id);
    CallMethod(nullptr, nullptr, &result, 2, &builtin, args);
    EXPECT_EQ(result.real, 4);

    const RValue invalid = NumberValue(99);
    std::string printed = ErrorsOf([&] { CallMethod(nullptr, nullptr, &result, 0, &invalid, nullptr); });
    EXPECT_TRUE(Mentions(printed, "attempting to call invalid function with script index 99")) << printed;

    RValue text = MakeString("no");
    // A known number goes in first, because a refused value must leave the result alone, unlike a
    // builtin call, which starts by making it undefined.
    result = NumberValue(5);
    printed = ErrorsOf([&] { CallMethod(nullptr, nullptr, &result, 0, &text, nullptr); });
    EXPECT_TRUE(Mentions(printed, "argument is not a method, unable to call"));
    EXPECT_EQ(result.real, 5) << "the result is left as it was";
    RValueFree(&text);

    CInstance* caller = Spawn(100001, ObjPlayer);
    KWObjectBase* bound = NewStruct();
    RValue method;
    // A method with a bound object runs with that object as self whatever the caller passes. One
    // bound to null, as in the second round, runs with the caller's self.
    MakeMethod(&method, RecordSelf, bound);
    CallMethod(caller, caller, &result, 0, &method, nullptr);
    EXPECT_EQ(seenSelf, bound);
    MakeMethod(&method, RecordSelf, nullptr);
    CallMethod(caller, caller, &result, 0, &method, nullptr);
    EXPECT_EQ(seenSelf, caller);
}

TEST_F(LinkTest, VariablesOfOneObjectGoToBuiltinsOnlyForInstances)
{
    CInstance* instance = Spawn(100001, ObjPlayer, 4);
    KWObjectBase* structure = NewStruct();
    // The same id leads to two places: on an instance to the built-in position, on a struct to an
    // ordinary member that does not exist until it is written.
    const int32_t x = test_game::x.id;
    RValue out = NumberValue(1);
    EXPECT_FALSE(Variable_ReadBySlot(structure, x, ArrayIndex_None, &out, false, false)) << "no getter on a struct";
    // The failed read has replaced the 1 that was in the output, so a caller cannot take the old
    // value for an answer.
    EXPECT_EQ(RValueKind(&out), ValueKind_Unset);
    RValue seven = NumberValue(7);
    EXPECT_TRUE(Variable_WriteBySlot(structure, x, ArrayIndex_None, &seven));
    EXPECT_EQ(NumberOf(structure, test_game::x), 7);
    EXPECT_EQ(instance->x, 4.0f);

    // This built-in variable can be read but not set. The write prints an error and returns false,
    // and the instance keeps its object.
    const int32_t objectIndex = Variable_FindBuiltin("object_index");
    const std::string printed =
        ErrorsOf([&] { EXPECT_FALSE(Variable_WriteBySlot(instance, objectIndex, ArrayIndex_None, &seven)); });
    EXPECT_TRUE(Mentions(printed, "unable to set built in variable object_index")) << printed;
    EXPECT_EQ(instance->objectIndex, ObjPlayer);
}

TEST_F(LinkTest, AByReferenceReadOfAMissingMemberMakesAnArrayOnTheObjectItself)
{
    KWObjectBase* prototype = NewStruct();
    KWObjectBase* child = NewStruct();
    child->SetPrototype(prototype);
    const int32_t id = VarName_FindOrAdd("list");
    RValue out = UnsetValue();
    // The read asks by reference for element 2 of a variable that nobody has written, so it has to
    // make the array first. The next two checks together show that it was made on the child and
    // not on the prototype.
    ASSERT_TRUE(Variable_ReadBySlot(child, id, 2, &out, true, true));
    EXPECT_NE(child->FindMapMember(id), nullptr);
    EXPECT_EQ(prototype->FindMapMember(id), nullptr);
    EXPECT_EQ(RValueKind(child->FindMapMember(id)), ValueKind_Array);

    RValue inherited = NumberValue(9);
    // A plain read does fall back on the prototype. The record for it is built on the spot,
    // because this name belongs to no record of the game.
    Variable_WriteBySlot(prototype, VarName_FindOrAdd("shared"), ArrayIndex_None, &inherited);
    EXPECT_EQ(NumberOf(child, LinkRecord{"shared", VarName_Find("shared")}), 9) << "read through the chain";
}

TEST_F(LinkTest, TargetsFindTheirInstancesOrReportWhatWasMissing)
{
    const int32_t hp = test_game::hp.id;
    RValue out = NumberValue(42);
    // Two reads of the same absent target behave differently. Variable_ReadOnTarget returns true,
    // prints nothing and leaves the output alone, whereas GetObjectVariable returns false and
    // prints an error.
    std::string printed =
        ErrorsOf([&] { EXPECT_TRUE(Variable_ReadOnTarget(ObjPlayer, hp, ArrayIndex_None, &out, false, false)); });
    EXPECT_EQ(out.real, 42) << "no instance: untouched";
    EXPECT_EQ(printed, "");
    printed = ErrorsOf([&] { EXPECT_FALSE(GetObjectVariable(ObjPlayer, hp, ArrayIndex_None, &out)); });
    EXPECT_TRUE(Mentions(printed, "Unable to find any instance for object index '0' name 'obj_player'")) << printed;

    CInstance* gone = Spawn(100001, ObjEnemy);
    gone->flags |= InstanceFlag_Destroyed;
    RValue five = NumberValue(5);
    // The instance is still found by its id but passed over: the read returns true with the output
    // untouched, the write returns false, and neither prints. An id that no instance has, such as
    // 100099 below, does print.
    printed = ErrorsOf([&] {
        out = NumberValue(42);
        EXPECT_TRUE(Variable_ReadOnTarget(100001, hp, ArrayIndex_None, &out, false, false));
        EXPECT_EQ(out.real, 42);
        EXPECT_FALSE(Variable_SetOnTarget(100001, hp, ArrayIndex_None, &five));
    });
    EXPECT_EQ(printed, "") << "a destroyed instance still under its id is skipped silently";
    printed = ErrorsOf([&] { EXPECT_FALSE(Variable_SetOnTarget(100099, hp, ArrayIndex_None, &five)); });
    EXPECT_TRUE(Mentions(printed, "Unable to find any instance for object index '100099'")) << printed;

    CInstance* sleeping = Spawn(100002, ObjPlayer);
    // A deactivated instance is not reached through its object index, so its hp stays 3, but its
    // own id still reaches it. A destroyed one is reached in neither way.
    sleeping->flags |= InstanceFlag_Deactivated;
    printed = ErrorsOf([&] { Variable_SetOnTarget(ObjPlayer, hp, ArrayIndex_None, &five); });
    EXPECT_TRUE(Mentions(printed, "Unable to find any instance for object index '0' name 'obj_player'")) << printed;
    EXPECT_EQ(NumberOf(sleeping, test_game::hp), 3);
    EXPECT_TRUE(Variable_ReadOnTarget(100002, hp, ArrayIndex_None, &out, false, false)) << "reachable by id";
    EXPECT_EQ(out.real, 3);

    EXPECT_TRUE(Variable_ReadOnTarget(-4, hp, ArrayIndex_None, &out, false, false));
    EXPECT_EQ(RValueKind(&out), ValueKind_Undefined);

    // The enemy spawned earlier is destroyed, so this boss is the first active instance that a
    // search for ObjEnemy can find.
    CInstance* boss = Spawn(100003, ObjBoss);
    EXPECT_TRUE(Variable_SetOnTarget(ObjEnemy, hp, ArrayIndex_None, &five)) << "a descendant counts";
    EXPECT_EQ(NumberOf(boss, test_game::hp), 5);
    EXPECT_EQ(Instance_FindFirstOfObject(ObjEnemy), boss);
    printed = ErrorsOf([&] { EXPECT_EQ(Instance_FindFirstOfObject(-7), nullptr); });
    EXPECT_TRUE(Mentions(printed, "Unable to find any instance for object index '-7' name '(null)'"));

    // The trail has two elements, so index 5 is out of range. The message ends with the target as
    // the caller gave it, here the instance id.
    GiveATrailOfTwo(boss);
    printed =
        ErrorsOf([&] { EXPECT_FALSE(Variable_ReadOnTarget(100003, test_game::trail.id, 5, &out, false, false)); });
    EXPECT_TRUE(Mentions(printed, "Variable Index [5] out of range [2] - 100003.")) << printed;

    RValue ninety = NumberValue(90);
    EXPECT_TRUE(Variable_WriteOnTarget(Target_All, test_game::x.id, ArrayIndex_None, &ninety));
    EXPECT_EQ(boss->x, 0.0f) << "straight into the members, never through the setter";
    EXPECT_EQ(boss->FindMapMember(test_game::x.id)->real, 90);
    EXPECT_STREQ(Variable_OwnerName(boss, boss, Target_Self, hp), "obj_boss");
}

TEST_F(LinkTest, AFailedReadNamesAMissingObjectAsUndefined)
{
    // One target is an index without an object and the other an id without an instance. Both are
    // named <undefined>, where an object that merely has no instances is reported under its own
    // name.
    for (const int32_t target : {42, 100077}) {
        RValue out = NumberValue(1);
        const std::string printed = ErrorsOf([&] { EXPECT_FALSE(GetObjectVariable(target, test_game::hp.id, ArrayIndex_None, &out)); });
        EXPECT_TRUE(Mentions(printed, "Unable to find any instance for object index '" + std::to_string(target) +
                                          "' name '<undefined>'"))
            << printed;
    }
}

TEST_F(LinkTest, ObjectTargetsReachInstancesWaitingInThePendingArrays)
{
    const int32_t hp = test_game::hp.id;
    // Changed into obj_player this pass: out of every object list, waiting in the changed-object array.
    CInstance* changed = Spawn(100001, ObjEnemy);
    // The object changes without the instance entering the new object's list, so the pending array
    // is what lets a search for ObjPlayer find it.
    changed->SetObjectIndex(ObjPlayer, false);
    PendingList_Add(ChangedObjectInstances, changed);
    // A boss still stored in the deactivated list, waiting in the activation array.
    CInstance* waking = Spawn(100002, ObjBoss);
    waking->SetObjectIndex(ObjBoss, false);
    waking->flags |= InstanceFlag_Deactivated | InstanceFlag_InInactiveList;
    PendingList_Add(Run_ActivationChangeList, waking);

    RValue five = NumberValue(5);
    std::string printed = ErrorsOf([&] { EXPECT_TRUE(Variable_SetOnTarget(ObjPlayer, hp, ArrayIndex_None, &five)); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(NumberOf(changed, test_game::hp), 5) << "under its new object";
    // The changed instance no longer counts as an enemy, which leaves the sleeping boss as the
    // only candidate. The write finds it, so no error is printed, but does not change it.
    printed = ErrorsOf([&] { Variable_SetOnTarget(ObjEnemy, hp, ArrayIndex_None, &five); });
    EXPECT_EQ(printed, "") << "an inactive pending instance still counts as found";
    EXPECT_EQ(NumberOf(waking, test_game::hp), 3);

    // Clearing this one flag is enough to make the boss reachable; the flag for the inactive list
    // and the place in the pending array stay as they are.
    waking->flags &= ~InstanceFlag_Deactivated;
    RValue seven = NumberValue(7);
    // A true result does not prove that anything was written: this call returns true and leaves hp
    // at 3. The set call after it does search the pending array and brings hp to 7.
    EXPECT_TRUE(Variable_WriteOnTarget(ObjEnemy, hp, ArrayIndex_None, &seven));
    EXPECT_EQ(NumberOf(waking, test_game::hp), 3) << "straight writes leave the activation array alone";
    EXPECT_TRUE(Variable_SetOnTarget(ObjEnemy, hp, ArrayIndex_None, &seven));
    EXPECT_EQ(NumberOf(waking, test_game::hp), 7);
    RValue out = NumberValue(0);
    EXPECT_TRUE(Variable_ReadOnTarget(ObjBoss, hp, ArrayIndex_None, &out, false, false));
    EXPECT_EQ(out.real, 7);
}

TEST_F(LinkTest, AReadThroughAnObjectIndexTakesTheFirstActiveInstanceOfItsOwnListBeforeThePendingOnes)
{
    const int32_t hp = test_game::hp.id;
    CInstance* sleeping = Spawn(100001, ObjPlayer);
    sleeping->flags |= InstanceFlag_Deactivated;
    CInstance* awake = Spawn(100002, ObjPlayer);
    CInstance* changed = Spawn(100003, ObjEnemy);
    changed->SetObjectIndex(ObjPlayer, false);
    PendingList_Add(ChangedObjectInstances, changed);
    // The first two instances get 1 and 2 and the pending one keeps its initial 3, so the number
    // that a read returns tells which instance answered.
    RValue value = NumberValue(1);
    Variable_WriteBySlot(sleeping, hp, ArrayIndex_None, &value);
    value = NumberValue(2);
    Variable_WriteBySlot(awake, hp, ArrayIndex_None, &value);

    RValue out = NumberValue(0);
    EXPECT_TRUE(GetObjectVariable(ObjPlayer, hp, ArrayIndex_None, &out));
    EXPECT_EQ(out.real, 2) << "the inactive one is passed over, the pending one waits behind the list";
    awake->flags |= InstanceFlag_Deactivated;
    EXPECT_TRUE(GetObjectVariable(ObjPlayer, hp, ArrayIndex_None, &out));
    EXPECT_EQ(out.real, 3) << "with none active in the list, the pending one answers";
}

TEST_F(LinkTest, AReadThroughAnObjectsActiveFirstInstanceReportsWhatItLacksAndClearsTheLastFailure)
{
    CInstance* boss = Spawn(100001, ObjBoss);
    GiveATrailOfTwo(boss);
    // The messages below name the target as the caller passed it, the object index, and not the id
    // of the instance in which the search ended.
    const std::string target = std::to_string(ObjBoss);

    RValue out = NumberValue(0);
    std::string printed = ErrorsOf([&] { EXPECT_FALSE(GetObjectVariable(ObjBoss, test_game::trail.id, 5, &out)); });
    EXPECT_TRUE(Mentions(printed, "Variable Index [5] out of range [2] - " + target + ".")) << printed;
    // The name is registered, so its id is valid, but no instance has a variable under it. This is
    // a different failure from an index out of range and has its own message.
    const int32_t never = VarName_FindOrAdd("never_written");
    printed = ErrorsOf([&] { EXPECT_FALSE(GetObjectVariable(ObjBoss, never, ArrayIndex_None, &out)); });
    EXPECT_TRUE(Mentions(printed, "Variable Get " + target + " (" + std::to_string(never))) << printed;

    // Both failure marks are set by hand, as an earlier failed read might leave them. A read that
    // succeeds has to clear them, or a caller that tests them afterwards would see an old failure.
    VariableInstanceNotFound = true;
    ArrayIndexError.set = true;
    EXPECT_TRUE(GetObjectVariable(ObjBoss, test_game::hp.id, ArrayIndex_None, &out));
    EXPECT_EQ(out.real, 3);
    EXPECT_FALSE(VariableInstanceNotFound);
    EXPECT_FALSE(ArrayIndexError.set);
}

// A read used on the spot is answered from the first active instance's own cell only where the
// copying read would copy a set value holding no reference; every other read is left to it.
TEST_F(LinkTest, AnObjectVariableIsReadInPlaceOnlyFromASetSlotHoldingNoReference)
{
    CInstance* boss = Spawn(100001, ObjBoss);
    GiveATrailOfTwo(boss);

    VariableInstanceNotFound = true;
    ArrayIndexError.set = true;
    const RValue* cell = ObjectVariableCell(ObjBoss, test_game::hp.id);
    // The pointers are compared, not the values: what comes back is the instance's own slot and
    // not a copy of it.
    EXPECT_EQ(cell, boss->VariableSlot(test_game::hp.id));
    EXPECT_FALSE(VariableInstanceNotFound);
    EXPECT_FALSE(ArrayIndexError.set);
    // Null here means that the caller has to use the copying read, not that there is no value: the
    // trail exists, but it holds a reference.
    EXPECT_EQ(ObjectVariableCell(ObjBoss, test_game::trail.id), nullptr) << "an array";
    EXPECT_EQ(ObjectVariableCell(ObjBoss, VarName_FindOrAdd("never_written")), nullptr) << "no slot";
    EXPECT_EQ(ObjectVariableCell(ObjPlayer, test_game::hp.id), nullptr) << "no instance";
    boss->flags |= InstanceFlag_Deactivated;
    EXPECT_EQ(ObjectVariableCell(ObjBoss, test_game::hp.id), nullptr) << "an inactive instance";
}

// A read through a record remembers where it found the cell; after every change of the lists, of
// the first instance's activity or of its cell's kind it answers as the lookup by id answers.
TEST_F(LinkTest, AnObjectVariableReadThroughItsRecordAnswersAsTheLookupAfterEveryChange)
{
    using test_game::hp;
    // Filled in by the steps. The lambdas capture these by reference because neither instance
    // exists yet when the table is built.
    CInstance* first = nullptr;
    CInstance* second = nullptr;
    RValue three = NumberValue(3);
    // The steps build on each other and have to run in this order. Reading another object through
    // the same record changes no list, but may replace what the record remembers, so the next read
    // of the boss must not use the wrong place.
    const struct Step {
        const char* change;
        std::function<void()> make;
    } steps[] = {
        {"no instance", [] {}},
        {"an instance", [&] { first = Spawn(100001, ObjBoss); }},
        {"a second one", [&] { second = Spawn(100002, ObjBoss); }},
        {"another object read", [] { ObjectVariableCell(ObjPlayer, hp); }},
        {"the first deactivated", [&] { first->flags |= InstanceFlag_Deactivated; }},
        {"the first active again", [&] { first->flags &= ~InstanceFlag_Deactivated; }},
        {"the first's trail a number", [&] { Variable_WriteBySlot(first, test_game::trail.id, ArrayIndex_None, &three); }},
        {"the first's trail an array", [&] { GiveATrailOfTwo(first); }},
        {"the first unlisted", [&] { ObjectHash_Find(ObjBoss)->RemoveInstance(first); }},
        {"the second unlisted", [&] { ObjectHash_Find(ObjBoss)->RemoveInstance(second); }},
    };
    for (const Step& step : steps) {
        step.make();
        // The overload that takes an id serves as the yardstick for the one that takes the record.
        // The hp cell stays a number throughout, while the trail changes kind, so the second
        // comparison also covers a cell that stops and starts being readable in place.
        const RValue* found = ObjectVariableCell(ObjBoss, hp.id);
        EXPECT_EQ(ObjectVariableCell(ObjBoss, hp), found) << step.change;
        EXPECT_EQ(ObjectVariableCell(ObjBoss, test_game::trail), ObjectVariableCell(ObjBoss, test_game::trail.id))
            << step.change;
    }
}

TEST_F(LinkTest, GlobalVariablesKeepTheirFlagsAndTheArrayOwner)
{
    const int32_t id = VarName_FindOrAdd("lives");
    RValue three = NumberValue(3);
    Variable_GlobalWrite(id, ArrayIndex_None, &three);
    EXPECT_EQ(globalObject->FindMapMember(id)->flags, 7u);
    KWObjectBase* owner = NewStruct();
    CurrentArrayOwner = owner;
    RValue out = UnsetValue();
    ASSERT_TRUE(Variable_GlobalRead(id, ArrayIndex_None, &out, false, false));
    EXPECT_EQ(out.real, 3);
    EXPECT_EQ(CurrentArrayOwner, owner) << "a global read leaves the running function's owner in place";

    // Nothing has written this global, yet reading it succeeds and gives something callable.
    // Calling it with 2 and 2 returns 4.
    const int32_t named = VarName_FindOrAdd("instance_create_depth");
    ASSERT_TRUE(Variable_GlobalRead(named, ArrayIndex_None, &out, false, false));
    ASSERT_TRUE(JS_IsCallable(&out));
    RValue two = NumberValue(2);
    RValue* args[] = {&two, &two};
    RValue sum = NumberValue(0);
    CallMethod(nullptr, nullptr, &sum, 2, &out, args);
    EXPECT_EQ(sum.real, 4);
    // A large id and a negative one both have to be answered with false.
    EXPECT_FALSE(Variable_IsGlobalFlagged(100000));
    EXPECT_FALSE(Variable_IsGlobalFlagged(-1));
}

namespace {

// The block is first read into a staging object and applied only when all of it could be read. On
// a failure the staged values are freed here and no global has been touched.
bool LoadGlobals(IBuffer* buffer)
{
    StagedGlobals staged;
    if (!Variable_ReadGlobals(buffer, &staged)) {
        Variable_FreeStagedGlobals(&staged);
        return false;
    }
    Variable_ApplyGlobals(&staged);
    return true;
}

}  // namespace

TEST_F(LinkTest, TheGlobalBlockOfASaveRoundTripsAndRefusesAnotherGame)
{
    RValue seven = NumberValue(7);
    Variable_GlobalWrite(0, ArrayIndex_None, &seven);
    Buffer_Standard saved(0, BufferKind_Grow, 1);
    Variable_SaveGlobals(&saved);
    // Saving leaves the position at the end of what it wrote, so the buffer is rewound before it
    // is read back.
    saved.Seek(0, 0);
    RValue other = NumberValue(1);
    // The global is overwritten with 1, so the 7 found after loading can only have come from the
    // buffer.
    Variable_GlobalWrite(0, ArrayIndex_None, &other);
    EXPECT_TRUE(LoadGlobals(&saved));
    RValue out = UnsetValue();
    Variable_GlobalRead(0, ArrayIndex_None, &out, false, false);
    EXPECT_EQ(out.real, 7);

    // The first word of a case goes into the block first. Longer cases continue with a serialised
    // value in place of words 1 to 4, then with the words from index 5 on. The third block is
    // therefore 1, the value, 50 and 1, and then it ends.
    struct Case {
        std::vector<int32_t> words;
    } cases[] = {{{2}}, {{1, 0, 0, 0, 0, 1000000}}, {{1, 0, 0, 0, 0, 50, 1}}};
    for (const Case& c : cases) {
        Buffer_Standard bad(0, BufferKind_Grow, 1);
        bad.WriteBytes(&c.words[0], 4, 1);
        if (c.words.size() > 1) {
            RValue_WriteToBuffer(&seven, &bad);
            for (size_t i = 5; i < c.words.size(); ++i) bad.WriteBytes(&c.words[i], 4, 1);
        }
        bad.Seek(0, 0);
        const std::string printed = ErrorsOf([&] { EXPECT_FALSE(LoadGlobals(&bad)); });
        EXPECT_EQ(printed, "") << "a refused block raises no script error";
        Variable_GlobalRead(0, ArrayIndex_None, &out, false, false);
        // The 7 from the round trip above has to survive all three refused blocks.
        EXPECT_EQ(out.real, 7) << "a refused block changes no global";
    }
}

TEST_F(LinkTest, StaticObjectsAreMadeOnceAndSharedWithTheScriptsMethods)
{
    // 5 is not the index of a script with statics, so the answer is null. For a real script the
    // first request makes the object and later ones return the same pointer.
    EXPECT_EQ(Script_GetStatics(5), nullptr);
    KWObjectBase* statics = Script_GetStatics(test_game::outer.id);
    ASSERT_NE(statics, nullptr);
    EXPECT_EQ(Script_GetStatics(test_game::outer.id), statics);
    EXPECT_EQ(statics->prototype, nullptr);
    EXPECT_NE(statics->FindMemberByName("toString"), nullptr);

    outerScript.codeIndex = INT32_MIN;
    RValue method;
    MakeMethod(&method, test_game::ScrOuter, nullptr);
    const CScriptRef* made = static_cast<CScriptRef*>(method.object);
    // The method refers to the static object made above and not to a second one, so script code
    // and method share the same members.
    EXPECT_EQ(made->prototypeObject, statics);
    EXPECT_STREQ(statics->className, "scr_outer");
    EXPECT_TRUE(made->objectFlags & ObjectFlag_Constructor);

    KWObjectBase* locals = Locals_Create(4);
    EXPECT_EQ(locals->slotCapacity, 4u);
    EXPECT_STREQ(locals->className, "Locals");
    EXPECT_NE(locals->slotValues, nullptr);
    RValue value;
    EXPECT_EQ(RValueInitNewStruct(&value)->slotCount, 8u) << "the link's slot count";
}

namespace {

// Leaves its state behind as code without guards would, then throws.
RValue* ThrowWithoutGuards(KWObjectBase*, KWObjectBase*, RValue*, int32_t, RValue**)
{
    // The frame is static because the list still points at it after the throw has left this
    // function; a local one would be gone by then.
    static StackTraceFrame frame{nullptr, "vsl_Script_careless", 1};
    frame.previous = StackTraceHead;
    StackTraceHead = &frame;
    CurrentArrayOwner = nullptr;
    CurrentBuiltinName = "careless";
    // This push has no matching pop, so the caller's depth is one too high when the exception
    // leaves.
    GcOwnerPush(nullptr);
    throw KWVSLException{RValue{.real = 1, .flags = 0, .kind = ValueKind_Number}};
}

}  // namespace

TEST_F(LinkTest, ACatchSitePutsBackWhatTheThrowingCodeLeftBehind)
{
    StackTraceFrame outerFrame{nullptr, "vsl_Script_outer", 4};
    // The list starts with a real frame, so the check after the call can tell putting back a saved
    // head from clearing it.
    StackTraceHead = &outerFrame;
    KWObjectBase* owner = NewStruct();
    CurrentArrayOwner = owner;
    const int32_t depth = GcOwnerDepth();
    RValue method;
    MakeMethod(&method, ThrowWithoutGuards, nullptr);
    RValue out = UnsetValue();

    // The exception has to end inside the guarded call, which then returns false. The printed
    // report is captured and dropped, since its text does not matter here.
    ErrorsOf([&] { EXPECT_FALSE(CallMethodGuarded(owner, &out, method.object)); });

    EXPECT_EQ(StackTraceHead, &outerFrame);
    EXPECT_EQ(CurrentArrayOwner, owner);
    EXPECT_EQ(CurrentBuiltinName, nullptr);
    EXPECT_EQ(GcOwnerDepth(), depth);
    // The frame is a local of this test, so the global list must not point at it once the test
    // returns.
    StackTraceHead = nullptr;
}
