// Variable reads and writes where a value holding no reference is copied straight between value
// and cell, and where a reference kind on either side takes the general path, which works on a copy
// of the caller's value; and withs that start another with while they run or follow a changed list.
#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/objects/variable_names.h"
#include "core/values/value_test_support.h"
#include "script/code/test_game.h"
#include "script/variables/global_variables.h"
#include "script/variables/with_iterator.h"

#include <vector>

namespace {

struct Overwrite {
    const char* name;
    RValue (*before)();
    RValue (*after)();
};

RValue SampleNumber() { return MakeNumber(2.5); }
RValue Integer() { return MakeValue(ValueKind_Int64, 7); }
RValue SampleUndefined() { return MakeValue(ValueKind_Undefined); }
RValue SampleText() { return MakeString("kept"); }

const Overwrite kOverwrites[] = {
    {"number over number", SampleNumber, SampleNumber},   {"int64 over number", SampleNumber, Integer},
    {"undefined over int64", Integer, SampleUndefined}, {"text over number", SampleNumber, SampleText},
    {"number over text", SampleText, SampleNumber},       {"text over text", SampleText, SampleText},
};

bool SameAccessValue(const RValue& a, const RValue& b)
{
    if (RValueKind(&a) != RValueKind(&b)) return false;
    return RValueKind(&a) == ValueKind_String ? a.text == b.text : a.i64 == b.i64;
}

// Writes `before`, then `after`, and reads the variable back; the texts written are held here
// too, so their counts show what the variable still holds.
template <typename Write, typename Read>
void CheckOverwrites(Write write, Read read)
{
    for (const Overwrite& overwrite : kOverwrites) {
        SCOPED_TRACE(overwrite.name);
        RValue before = overwrite.before();
        RValue after = overwrite.after();
        write(&before);
        write(&after);
        RValue out = MakeValue(ValueKind_Unset);
        ASSERT_TRUE(read(&out));
        EXPECT_TRUE(SameAccessValue(out, after));
        if (RValueKind(&before) == ValueKind_String) {
            EXPECT_EQ(CountOf(before), 1) << "the old text is released";
        }
        if (RValueKind(&after) == ValueKind_String) {
            EXPECT_EQ(CountOf(after), 3) << "held here, by the variable and by out";
        }
        RValueFree(&out);
        RValueFree(&before);
        RValueFree(&after);
    }
}

}  // namespace

TEST_F(LinkTest, AnInstanceVariableWrittenOverAnyKindHoldsTheNewValueAndDropsTheOld)
{
    CInstance* instance = Spawn(100001, ObjPlayer);
    const int32_t id = VarName_FindOrAdd("score");
    CheckOverwrites([&](RValue* value) { EXPECT_TRUE(Variable_WriteBySlot(instance, id, ArrayIndex_None, value)); },
                    [&](RValue* out) { return Variable_ReadBySlot(instance, id, ArrayIndex_None, out, false, false); });
}

TEST_F(LinkTest, AGlobalWrittenOverAnyKindHoldsTheNewValueAndKeepsTheFlagsOfItsFirstWrite)
{
    const int32_t id = VarName_FindOrAdd("lives");
    CheckOverwrites([&](RValue* value) { Variable_GlobalWrite(id, ArrayIndex_None, value); },
                    [&](RValue* out) { return Variable_GlobalRead(id, ArrayIndex_None, out, false, false); });
    EXPECT_EQ(globalObject->FindMapMember(id)->flags, 7u);
}

// The general path has released the old value of `out` when the error throws; the caller's value
// must show that, or the text would be released again by its holder.
TEST_F(LinkTest, AReadThatFailsAfterReleasingTheOldValueLeavesTheCallerNoReleasedText)
{
    CInstance* instance = Spawn(100001, ObjPlayer);
    ScriptErrors.throwing = true;
    RValue text = MakeString("old");
    RValue out = text;
    RValueCopy(&out, &text);
    bool thrown = false;
    try {
        Variable_ReadBySlot(instance, test_game::hp.id, 0, &out, false, false);
    } catch (const KWVSLException&) {
        thrown = true;
    }
    ASSERT_TRUE(thrown) << "hp is a number, not an array";
    EXPECT_EQ(RValueKind(&out), ValueKind_Unset);
    EXPECT_EQ(CountOf(text), 1);
    RValueFree(&text);
}

TEST_F(LinkTest, AWithStartedInsideAWithLeavesTheOuterOneItsOwnInstances)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    Spawn(100002, ObjEnemy);
    Spawn(100003, ObjBoss);
    const RValue all = MakeNumber(-3);
    KWObjectBase* self = a;
    KWObjectBase* other = a;
    std::vector<std::pair<int32_t, int32_t>> visits;
    WithIterator outer;
    ASSERT_EQ(WithIterator_Begin(&outer, &self, &other, &all), 3);
    do {
        KWObjectBase* innerSelf = self;
        KWObjectBase* innerOther = other;
        WithIterator inner;
        ASSERT_EQ(WithIterator_BeginObject(&inner, &innerSelf, &innerOther, ObjEnemy), 2);
        do visits.emplace_back(static_cast<CInstance*>(self)->id, static_cast<CInstance*>(innerSelf)->id);
        while (WithIterator_Next(&inner, &innerSelf));
        WithIterator_End(&inner, &innerSelf, &innerOther);
    } while (WithIterator_Next(&outer, &self));
    WithIterator_End(&outer, &self, &other);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {100003, 100003}, {100003, 100002}, {100002, 100003}, {100002, 100002}, {100001, 100003}, {100001, 100002},
    };
    EXPECT_EQ(visits, expected);
    EXPECT_EQ(self, a);
}

// The with over all keeps the order of the room's active list between statements; every insertion,
// removal and re-sort by depth, and every instance's flags, must still show in the next one.
TEST_F(LinkTest, AWithOverAllFollowsEveryChangeOfTheActiveListSinceTheLastOne)
{
    CInstance* a = Spawn(100001, ObjPlayer);
    CInstance* b = Spawn(100002, ObjEnemy);
    const auto visited = [&] {
        const RValue all = MakeNumber(-3);
        KWObjectBase* self = a;
        KWObjectBase* other = a;
        std::vector<int32_t> ids;
        WithIterator with;
        if (WithIterator_Begin(&with, &self, &other, &all) > 0) {
            do ids.push_back(static_cast<CInstance*>(self)->id);
            while (WithIterator_Next(&with, &self));
        }
        WithIterator_End(&with, &self, &other);
        return ids;
    };
    EXPECT_EQ(visited(), (std::vector<int32_t>{100002, 100001}));
    CInstance* c = Spawn(100003, ObjBoss);
    EXPECT_EQ(visited(), (std::vector<int32_t>{100003, 100002, 100001})) << "a new instance";
    a->depth = 10;
    room.ResortInstances({&a, 1});
    EXPECT_EQ(visited(), (std::vector<int32_t>{100001, 100003, 100002})) << "a new depth";
    b->Deactivate();
    EXPECT_EQ(visited(), (std::vector<int32_t>{100001, 100003})) << "deactivated, still listed";
    room.RemoveInstance(c, true);
    EXPECT_EQ(visited(), (std::vector<int32_t>{100001})) << "removed from the room";
}
