/*
 * Checks the global table that gives each registered builtin an index, a name, a function and an
 * argument count. The tests register small stub functions, then read them back by name, by index
 * or straight from BuiltinFunctions.entries. Indices are handed out in registration order from 0,
 * so the expected numbers rest on the fixture emptying the table around each test. The last test
 * goes further and runs a builtin through both call paths.
 */
#include "core/builtins/builtin_function_table.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests compare these three stubs by address and don't call them. Their bodies differ, so a
// linker that folds identical functions cannot give two of them one address.
void Zero(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result.real = 0; }
void One(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result.real = 1; }
void Two(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result.real = 2; }
// Ignores the argument count it is passed and reads three slots every time, so the caller must
// supply three readable values. Called with one argument, it should see two padded slots and
// return 2.
void CountUndefined3(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    int32_t undefined = 0;
    for (int32_t i = 0; i < 3; ++i) undefined += RValueKind(&args[i]) == ValueKind_Undefined;
    result = RValue_Real(undefined);
}

class BuiltinFunctionTableTest : public testing::Test {
protected:
    void SetUp() override { Function_FreeTable(); }
    void TearDown() override { Function_FreeTable(); }
};

int32_t BuiltinIdOf(const char* name)
{
    // The sentinel is not negative on purpose: a failed search that left id untouched would break
    // the check that found agrees with id >= 0.
    int32_t id = 12345;
    const bool found = Function_Find(name, &id);
    EXPECT_EQ(found, id >= 0) << name;
    return id;
}

BuiltinFn FunctionAt(int32_t index)
{
    // The null start value is what comes back for an index outside the table, because
    // Function_GetEntry then writes nothing.
    const char* name = nullptr;
    BuiltinFn function = nullptr;
    int32_t argumentCount = 0;
    Function_GetEntry(index, &name, &function, &argumentCount);
    return function;
}

}  // namespace

TEST_F(BuiltinFunctionTableTest, EntriesKeepNameFunctionAndArgumentCountByIndex)
{
    Builtin_Register("abs", One, 1);
    // A count of -1 is stored and returned unchanged, not clamped or rejected.
    Builtin_Register("choose", Two, -1);

    const char* name = nullptr;
    BuiltinFn function = nullptr;
    int32_t argumentCount = 0;
    Function_GetEntry(1, &name, &function, &argumentCount);
    EXPECT_STREQ(name, "choose");
    EXPECT_EQ(function, Two);
    EXPECT_EQ(argumentCount, -1);
    EXPECT_EQ(BuiltinIdOf("abs"), 0);
    EXPECT_EQ(BuiltinIdOf("choose"), 1);
}

TEST_F(BuiltinFunctionTableTest, GetEntryOutsideTheTableWritesNothing)
{
    Builtin_Register("abs", One, 1);
    // With one entry only index 0 is valid. Index 1 equals the count, the first position past the
    // end, and the negative ones would slip past a check made against the upper bound alone.
    for (const int32_t index : {-1, 1, 100000, INT32_MIN}) {
        const char* name = "kept";
        BuiltinFn function = Zero;
        int32_t argumentCount = 7;
        Function_GetEntry(index, &name, &function, &argumentCount);
        EXPECT_STREQ(name, "kept") << index;
        EXPECT_EQ(function, Zero) << index;
        EXPECT_EQ(argumentCount, 7) << index;
    }
}

TEST_F(BuiltinFunctionTableTest, DuplicateNamesKeepBothEntriesAndTheLowerOneAnswers)
{
    // Registering does not look for an existing name, so the second entry takes index 1. Searching
    // and replacing by name both reach index 0, which leaves the second entry reachable by index
    // only.
    Builtin_Register("ds_grid_get", Zero, 3);
    Builtin_Register("ds_grid_get", One, 3);
    EXPECT_EQ(BuiltinFunctions.count, 2);
    EXPECT_EQ(BuiltinIdOf("ds_grid_get"), 0);

    Function_Replace("ds_grid_get", Two);
    EXPECT_EQ(FunctionAt(0), Two);
    EXPECT_EQ(FunctionAt(1), One);
}

TEST_F(BuiltinFunctionTableTest, ReplacingAnUnknownNameChangesNothing)
{
    Builtin_Register("vertex_submit", Zero, 3);
    // One letter short of the registered name, so a comparison that stopped at the end of the
    // shorter text would wrongly replace the entry.
    Function_Replace("vertex_submi", One);
    Function_Replace("", One);
    EXPECT_EQ(FunctionAt(0), Zero);
}

TEST_F(BuiltinFunctionTableTest, LookupIsExactAndCaseSensitive)
{
    Builtin_Register("string_length", Zero, 1);
    for (const char* name : {"String_length", "string_lengt", "string_length ", "string_length_x"})
        EXPECT_EQ(BuiltinIdOf(name), -1) << name;
}

TEST_F(BuiltinFunctionTableTest, EmptyOrMissingNameIsNotFound)
{
    Builtin_Register("abs", Zero, 1);
    EXPECT_EQ(BuiltinIdOf(""), -1);
    EXPECT_EQ(BuiltinIdOf(nullptr), -1);
}

TEST_F(BuiltinFunctionTableTest, SixtyFourCharacterNameIsKeptWhole)
{
    // With its terminator this name takes 65 bytes. Were it cut to 63 characters, the prefix would
    // be found and the whole name would not.
    const std::string longName(64, 'w');
    const std::string prefix(63, 'w');
    Builtin_Register("before", Zero, 0);
    Builtin_Register(longName.c_str(), One, 0);

    EXPECT_EQ(BuiltinIdOf(longName.c_str()), 1);
    EXPECT_EQ(BuiltinIdOf(prefix.c_str()), -1);
    const char* name = nullptr;
    BuiltinFn function = nullptr;
    int32_t argumentCount = -5;
    Function_GetEntry(1, &name, &function, &argumentCount);
    EXPECT_EQ(name, longName);
}

TEST_F(BuiltinFunctionTableTest, GrowingKeepsIndicesAndNamePointers)
{
    std::string names[501];
    for (int32_t i = 0; i < 500; ++i) {
        names[i] = "builtin_" + std::to_string(i);
        Builtin_Register(names[i].c_str(), i % 2 ? One : Zero, i);
    }
    EXPECT_EQ(BuiltinFunctions.capacity, 500);
    // Taken before the table grows and read afterwards: the entry array may move, but the name
    // text must stay where it is.
    const char* firstName = BuiltinFunctions.entries[0].name;

    names[500] = "builtin_500";
    // The 500 entries so far fill the capacity exactly, so this one forces the growth to 1000.
    Builtin_Register(names[500].c_str(), Two, 500);
    EXPECT_EQ(BuiltinFunctions.capacity, 1000);
    EXPECT_EQ(BuiltinFunctions.count, 501);
    EXPECT_STREQ(firstName, "builtin_0");
    for (int32_t i = 0; i <= 500; ++i) {
        const BuiltinFunctionEntry& entry = BuiltinFunctions.entries[i];
        EXPECT_EQ(entry.name, names[i]);
        EXPECT_EQ(entry.argumentCount, i);
        EXPECT_EQ(BuiltinIdOf(names[i].c_str()), i);
    }
}

TEST_F(BuiltinFunctionTableTest, FreeingEmptiesTheTable)
{
    Builtin_Register("abs", Zero, 1);
    Function_FreeTable();
    EXPECT_EQ(BuiltinFunctions.count, 0);
    EXPECT_EQ(BuiltinFunctions.capacity, 0);
    EXPECT_EQ(BuiltinIdOf("abs"), -1);
    // No separate initialisation is needed after freeing, and indices start from 0 again.
    Builtin_Register("sign", One, 1);
    EXPECT_EQ(BuiltinIdOf("sign"), 0);
}

// A builtin of three arguments called with fewer sees undefined in the missing ones, never what
// the slots held from an earlier call; the arguments given come back to the caller.
TEST_F(BuiltinFunctionTableTest, ACallWithFewerArgumentsThanTheBuiltinReadsPadsWithUndefined)
{
    Builtin_Register("count_undefined", CountUndefined3, 3);
    RValue values[3] = {RValue_Real(5), RValue_Real(6), RValue_Real(7)};
    RValue* argv[3] = {&values[0], &values[1], &values[2]};
    // The full call comes first so that the later, shorter ones could meet its leftovers. With 1
    // argument the expected count is 3 - 1 = 2.
    for (const int32_t argc : {3, 0, 1, 2, 0}) {
        RValue result = RValue_Real(-1);
        CallBuiltinByIndex(nullptr, nullptr, &result, argc, 0, argv);
        EXPECT_EQ(result.real, 3 - argc) << argc << " arguments through the compiled call";

        // This path takes contiguous values instead of pointers, and the slots past argc start out
        // holding numbers. With argc 0 even slot 0 must read as undefined during the call, yet
        // hold 5 again afterwards.
        RValue stale[3] = {RValue_Real(5), RValue_Real(6), RValue_Real(7)};
        result = RValue_Real(-1);
        Builtin_Call(BuiltinFunctions.entries[0], result, nullptr, nullptr, argc, stale);
        EXPECT_EQ(result.real, 3 - argc) << argc << " arguments in place";
        EXPECT_EQ(stale[0].real, 5);
    }
}
