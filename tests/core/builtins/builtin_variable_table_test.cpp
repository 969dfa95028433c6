/*
 * Checks the table of builtin variables, where a name is registered with a getter and an optional
 * setter and its id is its position in registration order. Names lead to ids, ids lead back to
 * names or to a call of the getter, and a boundary marked during registration splits the ids into
 * an instance group and a global one. The table is global, and the recording getter reports
 * through static fields, so the fixture frees the one and resets the call counter of the other
 * before each test.
 */
#include "core/builtins/builtin_variable_table.h"
#include "core/builtins/script_arguments.h"
#include "core/collections/hash.h"

#include <gtest/gtest.h>

#include <string>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Two names whose 31-bit text hashes are equal.
constexpr const char* CollidingA = "var_120";
// The test using this pair asserts the collision first, so a change to the hash fails there
// instead of quietly leaving collisions untested.
constexpr const char* CollidingB = "var_22307";

// Getters are plain function pointers with no room for context, so the last call is recorded in
// statics. Only calls is reset between tests; self and arrayIndex mean something only after a call
// in the same test.
struct GetterCall {
    static inline CInstance* self;
    static inline int32_t arrayIndex;
    static inline int32_t calls;
};

bool RecordingGetter(CInstance* self, int32_t arrayIndex, RValue* result)
{
    GetterCall::self = self;
    GetterCall::arrayIndex = arrayIndex;
    ++GetterCall::calls;
    result->kind = ValueKind_Number;
    result->real = 42;
    return true;
}

// Leaves the result alone, so whatever a test finds there after a refusal was put there by the
// table code.
bool RefusingGetter(CInstance*, int32_t, RValue*) { return false; }
// Only matters as a non-null pointer, which is what makes an entry settable.
bool AnySetter(CInstance*, int32_t, RValue*) { return true; }

class BuiltinVariableTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        Variable_FreeBuiltins();
        GetterCall::calls = 0;
    }
    void TearDown() override { Variable_FreeBuiltins(); }
};

}  // namespace

TEST_F(BuiltinVariableTableTest, IdsFollowRegistrationOrder)
{
    Variable_RegisterBuiltin("x", RecordingGetter, AnySetter);
    Variable_RegisterBuiltin("object_index", RecordingGetter, nullptr);

    EXPECT_EQ(Variable_FindBuiltin("x"), 0);
    EXPECT_EQ(Variable_FindBuiltin("object_index"), 1);
    EXPECT_EQ(Variable_FindBuiltin("y"), -1);
    EXPECT_EQ(Variable_FindBuiltin("X"), -1);
    EXPECT_STREQ(Variable_BuiltinName(1), "object_index");
    EXPECT_TRUE(BuiltinVariables.entries[0].settable);
    EXPECT_FALSE(BuiltinVariables.entries[1].settable);
}

TEST_F(BuiltinVariableTableTest, ReRegisteringANameGivesItANewId)
{
    Variable_RegisterBuiltin("depth", RecordingGetter, nullptr);
    Variable_RegisterBuiltin("speed", RecordingGetter, nullptr);
    Variable_RegisterBuiltin("depth", RefusingGetter, AnySetter);

    EXPECT_EQ(BuiltinVariables.count, 3);
    // The newest registration answers for a repeated name, unlike in the builtin function table,
    // where the lowest index does. The old entry keeps its id and its name.
    EXPECT_EQ(Variable_FindBuiltin("depth"), 2);
    EXPECT_STREQ(Variable_BuiltinName(0), "depth");
    EXPECT_STREQ(Variable_BuiltinName(2), "depth");
}

TEST_F(BuiltinVariableTableTest, NamesOutsideTheTableAreUnknown)
{
    Variable_RegisterBuiltin("x", RecordingGetter, nullptr);
    // Only id 0 is registered. Id 499 is within the table's limit but unused, and the others lie
    // outside it.
    for (const int32_t id : {-1, 1, 499, 9999, INT32_MIN})
        EXPECT_STREQ(Variable_BuiltinName(id), "<unknown built-in variable>") << id;
}

TEST_F(BuiltinVariableTableTest, HashCollidingNamesFindTheirOwnIds)
{
    ASSERT_EQ(String_Hash(CollidingA) & 0x7FFFFFFF, String_Hash(CollidingB) & 0x7FFFFFFF);
    Variable_RegisterBuiltin(CollidingA, RecordingGetter, nullptr);
    // Only the first name is present, and its hash matches, so the answer can be -1 only if the
    // texts are compared as well.
    EXPECT_EQ(Variable_FindBuiltin(CollidingB), -1);

    Variable_RegisterBuiltin(CollidingB, RecordingGetter, nullptr);
    EXPECT_EQ(Variable_FindBuiltin(CollidingA), 0);
    EXPECT_EQ(Variable_FindBuiltin(CollidingB), 1);
}

TEST_F(BuiltinVariableTableTest, DirectReadCallsTheGetterWithSelfAndIndex)
{
    int marker = 0;
    // The recording getter stores this pointer without following it, so the address of any local
    // will do as a recognisable instance.
    CInstance* self = reinterpret_cast<CInstance*>(&marker);
    Variable_RegisterBuiltin("alarm", RecordingGetter, nullptr);
    Variable_RegisterBuiltin("room", RefusingGetter, nullptr);

    RValue out{};
    EXPECT_TRUE(Variable_GetBuiltinDirect(self, 0, 3, &out));
    EXPECT_EQ(GetterCall::self, self);
    EXPECT_EQ(GetterCall::arrayIndex, 3);
    EXPECT_EQ(out.kind, ValueKind_Number);
    EXPECT_EQ(out.real, 42);

    // Set beforehand to show that a refused read resets the kind to unset, since the refusing
    // getter does not write it.
    out.kind = ValueKind_Number;
    EXPECT_FALSE(Variable_GetBuiltinDirect(self, 1, INT32_MIN, &out));
    EXPECT_EQ(out.kind, ValueKind_Unset);
}

TEST_F(BuiltinVariableTableTest, DirectReadOfAnUnregisteredIdLeavesTheResultUnset)
{
    Variable_RegisterBuiltin("x", RecordingGetter, nullptr);
    for (const int32_t id : {-1, 1, 499, 9999, 10000, 100000}) {
        RValue out{};
        EXPECT_FALSE(Variable_GetBuiltinDirect(nullptr, id, 0, &out)) << id;
        EXPECT_EQ(out.kind, ValueKind_Unset) << id;
    }
    EXPECT_EQ(GetterCall::calls, 0);
}

TEST_F(BuiltinVariableTableTest, TheInstanceBoundarySplitsInstanceFromGlobalBuiltins)
{
    Variable_RegisterBuiltin("x", RecordingGetter, AnySetter);
    Variable_RegisterBuiltin("y", RecordingGetter, AnySetter);
    // Two variables are registered at this point, so ids 0 and 1 belong to instances. Id 2 is
    // global, and id 3, which is not registered, must answer false too.
    Variable_MarkInstanceBoundary();
    Variable_RegisterBuiltin("room_speed", RecordingGetter, AnySetter);

    EXPECT_TRUE(Variable_IsInstanceBuiltin(0));
    EXPECT_TRUE(Variable_IsInstanceBuiltin(1));
    for (const int32_t id : {2, 3, -1, INT32_MIN, 100000}) EXPECT_FALSE(Variable_IsInstanceBuiltin(id)) << id;
}

TEST_F(BuiltinVariableTableTest, The501stRegistrationIsDroppedWithAMessage)
{
    // Each name is a temporary that dies with its statement, yet "v499" is still found below, so
    // the table has to keep its own copy of the text.
    for (int32_t i = 0; i < BuiltinVariableLimit; ++i)
        Variable_RegisterBuiltin(("v" + std::to_string(i)).c_str(), RecordingGetter, nullptr);
    EXPECT_EQ(GetterCall::calls, 0);

    // The message goes to standard output, so capturing has to start before the registration that
    // overflows.
    CaptureStdout();
    Variable_RegisterBuiltin("one_too_many", RecordingGetter, nullptr);
    EXPECT_NE(GetCapturedStdout().find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
    EXPECT_EQ(BuiltinVariables.count, BuiltinVariableLimit);
    EXPECT_EQ(Variable_FindBuiltin("one_too_many"), -1);
    EXPECT_EQ(Variable_FindBuiltin("v499"), 499);
    EXPECT_STREQ(Variable_BuiltinName(499), "v499");
}

TEST_F(BuiltinVariableTableTest, FreeingForgetsEveryName)
{
    Variable_RegisterBuiltin("x", RecordingGetter, AnySetter);
    Variable_MarkInstanceBoundary();
    Variable_FreeBuiltins();

    EXPECT_EQ(BuiltinVariables.count, 0);
    EXPECT_EQ(Variable_FindBuiltin("x"), -1);
    // Freeing must also reset the boundary, or id 0 would still count as an instance variable.
    EXPECT_FALSE(Variable_IsInstanceBuiltin(0));
    EXPECT_EQ(BuiltinVariables.entries[0].name, nullptr);
    Variable_RegisterBuiltin("y", RecordingGetter, nullptr);
    EXPECT_EQ(Variable_FindBuiltin("y"), 0);
}

TEST_F(BuiltinVariableTableTest, InitialisationStartsAnEmptyTableWhoseGroupsFollowTheBoundary)
{
    Variable_RegisterBuiltin("stale", RecordingGetter, nullptr);
    // Must drop "stale" before adding the argument variables, because their ids are expected to
    // start at ArgumentBuiltinFirstId.
    Variable_InitBuiltins();
    // Only the argument variables, which start the global group.
    EXPECT_EQ(BuiltinVariables.count, ArgumentBuiltinCount);
    EXPECT_EQ(Variable_FindBuiltin("argument_relative"), ArgumentBuiltinFirstId);
    // The argument variables take consecutive ids, from argument_relative as the first to
    // argument15 as the last.
    EXPECT_EQ(Variable_FindBuiltin("argument15"), ArgumentBuiltinFirstId + ArgumentBuiltinCount - 1);
    EXPECT_FALSE(Variable_IsInstanceBuiltin(ArgumentBuiltinFirstId));
    EXPECT_EQ(Variable_FindBuiltin("stale"), -1);
    EXPECT_NE(BuiltinVariables.names.entries, nullptr);
    Variable_RegisterBuiltin("x", RecordingGetter, AnySetter);
    // Marked after "x" and before "room_speed", so the two fall on opposite sides even though the
    // argument variables were registered earlier.
    Variable_MarkInstanceBoundary();
    Variable_RegisterBuiltin("room_speed", RecordingGetter, AnySetter);
    EXPECT_TRUE(Variable_IsInstanceBuiltin(Variable_FindBuiltin("x")));
    EXPECT_FALSE(Variable_IsInstanceBuiltin(Variable_FindBuiltin("room_speed")));
}
