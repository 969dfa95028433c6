/*
 * Checks how variable names turn into numeric ids and back. Global slots and built-ins both count
 * from 0, while other names get ids from 100000 up, so the lookup order decides which id a shared
 * name answers with. Those other names live in a newer list and an old one that number
 * independently, and DataFileFormat15 selects the list VarName_GetName reads. The tables, the
 * built-ins and the flag are shared by the whole process, so the fixture resets them before and
 * after a test.
 */
#include "core/builtins/builtin_variable_table.h"
#include "core/data_image/data_file_format.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two names whose 31-bit text hashes are equal.
constexpr const char* NameCollidingA = "var_120";
constexpr const char* NameCollidingB = "var_22307";

// The tests compare ids and names only, so one getter can serve for the built-ins they register.
bool AnyGetter(CInstance*, int32_t, RValue*) { return true; }

class VariableNamesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Emptied first so that x gets id 0 and y id 1; the expected built-in ids below depend on
        // this order.
        Variable_FreeBuiltins();
        Variable_RegisterBuiltin("x", AnyGetter, nullptr);
        Variable_RegisterBuiltin("y", AnyGetter, nullptr);
        VarName_InitTables(0, 0);
        VarName_InitOldTable(0);
        DataFileFormat15 = true;
    }
    void TearDown() override
    {
        Variable_FreeBuiltins();
        VarName_InitTables(0, 0);
        VarName_InitOldTable(0);
        DataFileFormat15 = false;
    }
};

}  // namespace

TEST_F(VariableNamesTest, ResolvePrefersGlobalSlotThenMapThenBuiltin)
{
    VarName_AddGlobal("score");
    VarName_AddGlobal("lives");
    // "lives" is now both global slot 1 and mapped to 100007; Resolve must answer with the slot.
    VarName_AddMapping("lives", 100007);
    VarName_AddMapping("hp", 100003);

    EXPECT_EQ(VarName_Resolve("lives"), 1);
    EXPECT_EQ(VarName_Resolve("hp"), 100003);
    EXPECT_EQ(VarName_Resolve("y"), 1);
    // Find leaves built-ins out, so y is unknown to it although Resolve has just answered 1.
    EXPECT_EQ(VarName_Find("y"), -1);
}

TEST_F(VariableNamesTest, ResolveGivesNewNamesConsecutiveIdsPastTheCapacity)
{
    // Room for two names, then forty are added: the lists have to grow without changing ids
    // already given.
    VarName_InitTables(0, 2);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 40; ++i) names.push_back("field" + std::to_string(i));
    for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(VarName_Resolve(names[i].c_str()), 100000 + i);
    // A second pass, after the growth, shows that looking a known name up again neither adds it
    // twice nor moves it.
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(VarName_Resolve(names[i].c_str()), 100000 + i);
        EXPECT_EQ(VarName_Find(names[i].c_str()), 100000 + i);
        EXPECT_EQ(VarName_GetName(100000 + i), names[i]);
    }
}

TEST_F(VariableNamesTest, InitTablesDiscardsEarlierNames)
{
    VarName_AddGlobal("score");
    EXPECT_EQ(VarName_Resolve("hp"), 100000);
    EXPECT_EQ(VarName_Resolve("mp"), 100001);

    VarName_InitTables(4, 4);
    EXPECT_EQ(VarName_Find("hp"), -1);
    EXPECT_STREQ(VarName_GetName(100000), "<unknown variable>");
    EXPECT_EQ(VarName_Resolve("mp"), 100000);
    // The global slot went with the restart too: "score" had slot 0 and now counts as a new name
    // after "mp".
    EXPECT_EQ(VarName_Resolve("score"), 100001);
}

// A remembered record answers with the id of the tables it was looked up in: after the tables
// start again the same record gives the name's new id.
TEST_F(VariableNamesTest, RecordLookupsFollowARestartOfTheTables)
{
    RValue name;
    RValueInitString(&name, "hp");
    EXPECT_EQ(VarName_Resolve("mp"), 100000);
    EXPECT_EQ(VarName_FindOrAddRecord(name.text), 100001);
    EXPECT_EQ(VarName_FindOrAddRecord(name.text), 100001);

    VarName_InitTables(0, 0);
    // The record still remembers 100001 from the earlier tables. Trusting that would give a wrong
    // id, as "hp" is now the first name and gets 100000.
    EXPECT_EQ(VarName_FindOrAddRecord(name.text), 100000);
    EXPECT_EQ(VarName_Find("hp"), 100000);
    RValueFree(&name);
}

TEST_F(VariableNamesTest, FindOrAddAnswersMappedAndBuiltinNamesWithoutAdding)
{
    VarName_AddMapping("hp", 100005);
    EXPECT_EQ(VarName_FindOrAdd("hp"), 100005);
    EXPECT_EQ(VarName_FindOrAdd("x"), 0);
    // The mapping to 100005 and the built-in took no position in the list, so the first added name
    // still starts at 100000.
    EXPECT_EQ(VarName_FindOrAdd("mp"), 100000);
    EXPECT_EQ(VarName_FindOrAdd("mp"), 100000);
}

TEST_F(VariableNamesTest, FindOrAddFillsAnEmptyPositionBelowTheCount)
{
    VarName_AddFixed("fixed_a", 100000);
    VarName_AddFixed("fixed_c", 100002);

    const int32_t id = VarName_FindOrAdd("runtime_member");
    EXPECT_EQ(id, 100001);
    EXPECT_STREQ(VarName_GetName(id), "runtime_member");
    // With the gap at 100001 filled and 100002 taken, the next name goes past the end.
    EXPECT_EQ(VarName_FindOrAdd("another"), 100003);
    EXPECT_STREQ(VarName_GetName(100002), "fixed_c");
}

// New names fill the empty positions from the lowest up, whatever placed names around them and
// in which order, then go on past the last position; a fixed name placed on the first empty
// position moves the next new name past it.
TEST_F(VariableNamesTest, FindOrAddFillsEveryEmptyPositionFromTheLowestUp)
{
    struct Step {
        const char* name;
        int32_t fixedId;  // -1: added by FindOrAdd
        int32_t expected;
    };
    // After the first four rows positions 0, 2, 3, 6, 7 and 8 are free below 9. new_a and new_b
    // take 0 and 2, fixed_3 takes 3 before a new name can, so new_c goes to 6.
    const Step steps[] = {
        {"fixed_1", 100001, 100001}, {"fixed_4", 100004, 100004}, {"fixed_5", 100005, 100005},
        {"fixed_9", 100009, 100009}, {"new_a", -1, 100000},         {"new_b", -1, 100002},
        {"fixed_3", 100003, 100003}, {"new_c", -1, 100006},         {"new_d", -1, 100007},
        {"fixed_12", 100012, 100012}, {"new_e", -1, 100008},        {"new_f", -1, 100010},
        {"new_g", -1, 100011},       {"new_h", -1, 100013},         {"new_i", -1, 100014},
    };
    for (const Step& step : steps) {
        if (step.fixedId >= 0) VarName_AddFixed(step.name, step.fixedId);
        else EXPECT_EQ(VarName_FindOrAdd(step.name), step.expected) << step.name;
    }
    // Checked again once all rows are in, since a later placement could have overwritten an
    // earlier name.
    for (const Step& step : steps) {
        EXPECT_EQ(VarName_Find(step.name), step.expected) << step.name;
        EXPECT_STREQ(VarName_GetName(step.expected), step.name);
    }
    VarName_InitTables(0, 0);
    // The restart must also reset the search for empty positions, or the first new name would not
    // get 100000.
    EXPECT_EQ(VarName_FindOrAdd("after_the_restart"), 100000);
}

TEST_F(VariableNamesTest, FixedIdsAreNamedInBothFormatsAndResolveAfterThem)
{
    VarName_InitOldTable(5);
    VarName_AddFixed("speed_bonus", 100003);
    // Ids below 100000 belong to the built-in range, so this name is dropped and Find gives -1.
    VarName_AddFixed("ignored", 99999);

    EXPECT_EQ(VarName_Find("speed_bonus"), 100003);
    EXPECT_EQ(VarName_Find("ignored"), -1);
    EXPECT_STREQ(VarName_GetName(100003), "speed_bonus");
    // A fixed name is entered in both lists, so switching the format must not change the answer.
    DataFileFormat15 = false;
    EXPECT_STREQ(VarName_GetName(100003), "speed_bonus");
    DataFileFormat15 = true;
    // Resolve goes on after the highest id, leaving 100000 to 100002 empty, whereas FindOrAdd
    // would fill those first.
    EXPECT_EQ(VarName_Resolve("next_one"), 100004);
}

TEST_F(VariableNamesTest, FixedIdsFarPastTheListsGrowThem)
{
    VarName_AddFixed("far", 100000 + 5000);
    EXPECT_STREQ(VarName_GetName(105000), "far");
    // The positions skipped by the growth must read as unnamed.
    EXPECT_STREQ(VarName_GetName(104999), "<unknown variable>");
    EXPECT_EQ(VarName_Resolve("after_far"), 105001);
}

TEST_F(VariableNamesTest, OldListAnswersBuiltinsFirstAndAddsNewNamesInOrder)
{
    DataFileFormat15 = false;
    // Two positions are reserved without names, so the first new name gets 100002 and 100001 stays
    // unknown.
    VarName_InitOldTable(2);
    EXPECT_EQ(VarName_FindOrAddOld("x"), 0);
    EXPECT_EQ(VarName_FindOrAddOld("alpha"), 100002);
    EXPECT_EQ(VarName_FindOrAddOld("beta"), 100003);
    EXPECT_EQ(VarName_FindOrAddOld("alpha"), 100002);
    EXPECT_STREQ(VarName_GetName(100003), "beta");
    EXPECT_STREQ(VarName_GetName(100001), "<unknown variable>");
    // Find does not search the old list.
    EXPECT_EQ(VarName_Find("alpha"), -1);
}

TEST_F(VariableNamesTest, GetNameOfIdsWithoutANameIsUnknown)
{
    VarName_Resolve("hp");
    // The cases sit on both sides of 100000: ids below it, negative ones included, get the
    // built-in wording when unnamed, and ids from it upwards the other.
    const struct {
        int32_t id;
        const char* name;
    } cases[] = {
        {0, "x"},
        {2, "<unknown built-in variable>"},
        {-1, "<unknown built-in variable>"},
        {99999, "<unknown built-in variable>"},
        {100000, "hp"},
        {100001, "<unknown variable>"},
        {INT32_MAX, "<unknown variable>"},
    };
    for (const auto& c : cases) EXPECT_STREQ(VarName_GetName(c.id), c.name) << c.id;
}

TEST_F(VariableNamesTest, GetNameFollowsTheFormatOfTheDataFile)
{
    // Both names get 100000, each in its own list, so only the flag can tell them apart.
    VarName_Resolve("newer");
    VarName_FindOrAddOld("older");
    EXPECT_STREQ(VarName_GetName(100000), "newer");
    DataFileFormat15 = false;
    EXPECT_STREQ(VarName_GetName(100000), "older");
}

TEST_F(VariableNamesTest, FindByKindAnswersBuiltinsForEveryKindAndNamesForSomeKinds)
{
    VarName_AddMapping("hp", 100004);
    // Runs one past both ends of the kinds 0 to 5, so kinds outside that range are covered too:
    // they find built-ins but no mapped names.
    for (int32_t kind = -1; kind <= 6; ++kind) {
        EXPECT_EQ(VarName_FindByKind("y", kind), 1) << kind;
        const bool mappedKind = kind == 0 || kind == 1 || kind == 2 || kind == 4;
        EXPECT_EQ(VarName_FindByKind("hp", kind), mappedKind ? 100004 : -1) << kind;
        EXPECT_EQ(VarName_FindByKind("absent", kind), -1) << kind;
    }
}

TEST_F(VariableNamesTest, HashCollidingNamesKeepApartFromBuiltinsAndEachOther)
{
    // Takes built-in id 2, after x and y. A lookup comparing hashes alone would then answer 2 for
    // the other name as well.
    Variable_RegisterBuiltin(NameCollidingA, AnyGetter, nullptr);
    EXPECT_EQ(VarName_Resolve(NameCollidingB), 100000);
    EXPECT_EQ(VarName_FindOrAdd(NameCollidingB), 100000);
    EXPECT_EQ(VarName_FindOrAddOld(NameCollidingB), 100000);
    EXPECT_EQ(VarName_FindByKind(NameCollidingB, 0), 100000);
    EXPECT_EQ(VarName_Resolve(NameCollidingA), 2);

    Variable_FreeBuiltins();
    // No longer a built-in, the name is added as new, and must not be taken for the colliding name
    // already at 100000.
    EXPECT_EQ(VarName_FindOrAdd(NameCollidingA), 100001);
    EXPECT_EQ(VarName_FindOrAdd(NameCollidingB), 100000);
}

TEST_F(VariableNamesTest, RemappingANameKeepsOneEntry)
{
    VarName_AddMapping("hp", 100001);
    VarName_AddMapping("hp", 100009);
    EXPECT_EQ(VarName_Find("hp"), 100009);
}
