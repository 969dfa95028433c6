// Variables reached by name: struct members, instances by id or object index, globals and global
// builtins, member removal from a crowded member map, and static structs with the loop refusal.
#include "script/variables/variable_reflection.h"

#include "core/builtins/builtin_variable_table.h"
#include "core/errors/script_error.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "core/values/value_test_support.h"
#include "script/code/compiled_values.h"
#include "script/code/test_game.h"

#include "error_capture.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Holds its argument values, releasing the texts made for them.
class ReflectionCall {
public:
    // The call is made inside the constructor, so a bare ReflectionCall(...) statement is a
    // complete call whose result and arguments are released at the semicolon. self is passed as
    // other too. result starts as undefined, which is what a function that writes nothing leaves
    // behind.
    ReflectionCall(BuiltinFn function, std::initializer_list<RValue> arguments, KWObjectBase* self = nullptr)
        : args_(arguments)
    {
        function(result, self, self, static_cast<int>(args_.size()), args_.data());
    }
    ~ReflectionCall()
    {
        // Arguments are released here along with the result, so a text made by Name belongs to one
        // call only. The tests make a new Name for each call, while object values such as target
        // are passed again and again.
        RValueFree(&result);
        for (RValue& value : args_) RValueFree(&value);
    }
    // A copy would hold the same result and arguments and release them a second time.
    ReflectionCall(const ReflectionCall&) = delete;
    ReflectionCall& operator=(const ReflectionCall&) = delete;

    // Reads the real field without looking at the kind; bools are read this way as well, as 0 or
    // 1. Where the kind matters a test has to check Kind itself.
    double Number() const { return result.real; }
    uint32_t Kind() const { return RValueKind(&result); }

    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};

private:
    std::vector<RValue> args_;
};

RValue Name(const char* text) { return MakeString(text); }

// A fixed 7 lets the test of global builtins tell that its read went through this getter.
bool GetRoomNumber(CInstance*, int32_t, RValue* result)
{
    *result = RValue_Real(7);
    return true;
}

class VariableReflection : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        Variable_RegisterBuiltin("room", GetRoomNumber, nullptr);
    }

    // A struct the collector owns, with members written by name.
    KWObjectBase* Struct(std::initializer_list<std::pair<const char*, double>> members)
    {
        // Members are written through F_VariableSet and not straight into the map, so the structs
        // of these tests already depend on the function under test.
        KWObjectBase* object = NewStruct();
        for (const auto& [name, number] : members) ReflectionCall(F_VariableSet, {ObjectValue(object), Name(name), RValue_Real(number)});
        return object;
    }

    bool Exists(const RValue& target, const char* name)
    {
        // Checks the kind on each use, so a function that answered with a plain number 1 would
        // fail here even where the truth value is right.
        ReflectionCall call(F_VariableExists, {target, Name(name)});
        EXPECT_EQ(call.Kind(), ValueKind_Bool);
        return call.Number() != 0;
    }
};

TEST_F(VariableReflection, StructMembersAreTestedReadWrittenCountedAndRemovedByName)
{
    KWObjectBase* s = Struct({{"n", 3}, {"b", 1}});
    const RValue target = ObjectValue(s);
    // Becomes the third member. Reading it would give undefined just as reading a missing name
    // does, so only the exists call can tell the two apart.
    ReflectionCall(F_VariableSet, {target, Name("a"), MakeValue(ValueKind_Undefined)});
    EXPECT_TRUE(Exists(target, "a")) << "a member set to undefined still has its cell";
    EXPECT_FALSE(Exists(target, "never_named"));
    EXPECT_EQ(ReflectionCall(F_VariableGet, {target, Name("missing")}).Kind(), ValueKind_Undefined);

    {
        // The post form returns the value from before the write and the pre form the one just
        // written: n goes 3, 5, 8, and the calls return 3 and 8.
        ReflectionCall post(F_VariableStructSetPost, {target, Name("n"), RValue_Real(5)});
        EXPECT_EQ(post.Number(), 3);
        EXPECT_EQ(ReflectionCall(F_VariableGet, {target, Name("n")}).Number(), 5);
        ReflectionCall pre(F_VariableStructSetPre, {target, Name("n"), RValue_Real(8)});
        EXPECT_EQ(pre.Number(), 8);
    }
    // Counts n, b and the undefined a.
    EXPECT_EQ(ReflectionCall(F_VariableNamesCount, {target}).Number(), 3);

    ReflectionCall(F_VariableStructRemove, {target, Name("a")});
    // Removing a name the struct never had must leave b and n in place, as the listing below
    // shows.
    ReflectionCall(F_VariableStructRemove, {target, Name("not_there")});
    EXPECT_FALSE(Exists(target, "a"));
    ReflectionCall names(F_VariableGetNames, {target});
    // An ASSERT, because the loop below reads the result as an array whatever its kind.
    ASSERT_EQ(names.Kind(), ValueKind_Array);
    std::vector<std::string> listed;
    for (int32_t i = 0; i < names.result.array->length; ++i) listed.push_back(names.result.array->elements[i].text->text);
    // Sorted first, so the test doesn't depend on the order in which the names are listed.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"b", "n"}));
}

TEST_F(VariableReflection, AnInternalNameIsReportedAndTheWriteGoesOn)
{
    KWObjectBase* s = Struct({});
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] { ReflectionCall(F_VariableSet, {ObjectValue(s), Name("@@x"), RValue_Real(1)}); });
    EXPECT_TRUE(Mentions(printed, "illegal to use internal names (names that start with @@)")) << printed;
}

TEST_F(VariableReflection, InstancesAreReachedByIdOrObjectIndex)
{
    CInstance* first = Spawn(100001, ObjEnemy, 12);
    CInstance* second = Spawn(100002, ObjEnemy);
    // Only the second instance gets shield. The object index must then find it although the first
    // instance lacks it, while the first instance's own id and value must not.
    ReflectionCall(F_VariableSet, {ObjectValue(second), Name("shield"), RValue_Real(2)});

    EXPECT_TRUE(Exists(RValue_Real(ObjEnemy), "shield")) << "any active instance of the object counts";
    EXPECT_FALSE(Exists(RValue_Real(100001), "shield"));
    EXPECT_FALSE(Exists(ObjectValue(first), "shield")) << "never set on this instance";
    // Spawn was given 12 for this instance, and the builtin x reads it back.
    EXPECT_EQ(ReflectionCall(F_VariableGet, {RValue_Real(100001), Name("x")}).Number(), 12) << "a builtin by name";
    EXPECT_EQ(ReflectionCall(F_VariableGet, {RValue_Real(ObjEnemy), Name("hp")}).Number(), 3);
    // With no instance to look at, the count is -1 and not 0, which keeps it apart from an
    // instance without names; a read gives undefined.
    EXPECT_EQ(ReflectionCall(F_VariableNamesCount, {RValue_Real(ObjBoss)}).Number(), -1) << "no instance";
    EXPECT_EQ(ReflectionCall(F_VariableGet, {RValue_Real(ObjBoss), Name("hp")}).Kind(), ValueKind_Undefined);
}

TEST_F(VariableReflection, GlobalsAndGlobalBuiltinsAreReachedByName)
{
    EXPECT_EQ(ReflectionCall(F_VariableGlobalGet, {Name("x")}).Kind(), ValueKind_Undefined) << "an instance builtin";
    EXPECT_EQ(ReflectionCall(F_VariableGlobalGet, {Name("room")}).Number(), 7);
    // Asked before the set, so that the 1 below can only come from the write between them.
    EXPECT_EQ(ReflectionCall(F_VariableGlobalExists, {Name("level_count")}).Number(), 0);
    ReflectionCall(F_VariableGlobalSet, {Name("level_count"), RValue_Real(4)});
    EXPECT_EQ(ReflectionCall(F_VariableGlobalExists, {Name("level_count")}).Number(), 1);
    EXPECT_EQ(ReflectionCall(F_VariableGlobalGet, {Name("level_count")}).Number(), 4);
}

// The global object keeps the global variables in a slot array whose positions are builtin
// variables' ids too: by name, a member named like a builtin is one member-map cell and no slot.
TEST_F(VariableReflection, AGlobalObjectMemberNamedLikeABuiltinLeavesTheGlobalVariablesAlone)
{
    // The builtin's id doubles as a slot position: the object gets x + 1 slots, which makes slot x
    // the last one, and -1 marks it so that a stray write would show.
    const int32_t x = Variable_FindBuiltin("x");
    GlobalObject = KWObjectBase::Allocate(uint32_t(x) + 1, ValueKind_Unset, ObjectKind_Struct, true);
    GlobalObject->slotValues[x] = RValue_Real(-1);
    const RValue target = ObjectValue(GlobalObject);
    ReflectionCall(F_VariableSet, {target, Name("x"), RValue_Real(5)});
    EXPECT_TRUE(Exists(target, "x"));
    EXPECT_EQ(ReflectionCall(F_VariableGet, {target, Name("x")}).Number(), 5);
    // Returns the 5 written before and leaves 6 in the member cell, which the direct map lookup
    // below confirms.
    EXPECT_EQ(ReflectionCall(F_VariableStructSetPost, {target, Name("x"), RValue_Real(6)}).Number(), 5);
    const RValue* member = GlobalObject->FindMemberByName("x");
    EXPECT_TRUE(member != nullptr && member->real == 6) << "the same cell by name";
    // Neither the -1 in the slot nor the 6 in the member map may leak out through the global read.
    EXPECT_EQ(ReflectionCall(F_VariableGlobalGet, {Name("x")}).Kind(), ValueKind_Undefined) << "an instance builtin";
    ReflectionCall(F_VariableStructRemove, {target, Name("x")});
    EXPECT_FALSE(Exists(target, "x"));
    EXPECT_EQ(GlobalObject->slotValues[x].real, -1) << "the global variable in that slot";
}

// Forty members crowd a map of 64 slots, so removals shift runs of colliding entries back.
TEST_F(VariableReflection, RemovingMembersKeepsEveryOtherMemberReachable)
{
    KWObjectBase* s = Struct({});
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("member_" + std::to_string(i));
        ReflectionCall(F_VariableSet, {ObjectValue(s), Name(names.back().c_str()), RValue_Real(i)});
    }
    // Takes out members 0, 3, 6 up to 39, which is 14 of them, so survivors lie between the
    // removed ones. A removal that broke a run of colliding entries would make one of those
    // survivors unreachable.
    for (int i = 0; i < 40; i += 3) ReflectionCall(F_VariableStructRemove, {ObjectValue(s), Name(names[i].c_str())});
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(names[i]);
        ReflectionCall read(F_VariableGet, {ObjectValue(s), Name(names[i].c_str())});
        if (i % 3 == 0) {
            EXPECT_EQ(read.Kind(), ValueKind_Undefined);
        } else {
            EXPECT_EQ(read.Number(), i);
        }
    }
    // 40 members less the 14 removed.
    EXPECT_EQ(ReflectionCall(F_VariableNamesCount, {ObjectValue(s)}).Number(), 26);
}

TEST_F(VariableReflection, StaticsAreAStructsPrototypeOrAFunctionsStaticStruct)
{
    KWObjectBase* base = Struct({{"shared", 1}});
    KWObjectBase* s = Struct({});
    ReflectionCall(F_StaticSet, {ObjectValue(s), ObjectValue(base)});
    ReflectionCall got(F_StaticGet, {ObjectValue(s)});
    ASSERT_EQ(got.Kind(), ValueKind_Object);
    EXPECT_EQ(got.result.object, base);
    // s has no member of its own, so the name can only be found by following the link to base.
    EXPECT_TRUE(Exists(ObjectValue(s), "shared")) << "found on the prototype";

    // A number is taken here as a function's id, not an instance's: 100001 gives that script's
    // static struct, while 5 gives undefined.
    ReflectionCall statics(F_StaticGet, {RValue_Real(100001)});
    ASSERT_EQ(statics.Kind(), ValueKind_Object);
    EXPECT_EQ(statics.result.object, Script_GetStatics(100001));
    EXPECT_EQ(ReflectionCall(F_StaticGet, {RValue_Real(5)}).Kind(), ValueKind_Undefined);
}

TEST_F(VariableReflection, AStaticLinkThatWouldCloseALoopIsRefusedAndLookupsStillEnd)
{
    KWObjectBase* a = Struct({});
    KWObjectBase* b = Struct({});
    ReflectionCall(F_StaticSet, {ObjectValue(a), ObjectValue(b)});
    ErrorsShown shown;
    // The first call would close a loop of two structs, the second a loop of one. Both print into
    // the same text, so the check on the message needs just one of them; the prototype pointers
    // below show that neither link was made.
    const std::string printed = ErrorsOf([&] {
        ReflectionCall(F_StaticSet, {ObjectValue(b), ObjectValue(a)});
        ReflectionCall(F_StaticSet, {ObjectValue(a), ObjectValue(a)});
    });
    EXPECT_TRUE(Mentions(printed, "static_set :: prototype chain would loop")) << printed;
    EXPECT_EQ(a->prototype, b);
    EXPECT_EQ(b->prototype, nullptr);
    // A name found nowhere makes the lookup walk the whole chain, which would never end if a and b
    // pointed at each other.
    EXPECT_FALSE(Exists(ObjectValue(a), "nowhere_member"));
    RValue out = MakeValue(ValueKind_Unset);
    // The name gets an id although no struct has such a member, so the read by slot also has to
    // walk to the chain's end before it returns false.
    const int32_t id = VarName_FindOrAdd("nowhere_member");
    EXPECT_FALSE(Variable_ReadBySlot(a, id, ArrayIndex_None, &out, false, false));
}

}  // namespace
