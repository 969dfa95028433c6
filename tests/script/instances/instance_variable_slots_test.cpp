// The instance variables the game declared live in an instance's variable slots, a variable first
// named at run time in its member map; together they are the instance's own members: read and
// written by id, listed, rendered, copied, recorded and kept alive by the collector.
#include "script/instances/instance.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/gc/collector_test_support.h"
#include "core/objects/struct_text.h"
#include "core/objects/struct_value.h"
#include "core/objects/variable_names.h"
#include "core/streams/buffer.h"
#include "core/text/shared_text.h"

#include <string>
#include <vector>

namespace {

// Each test makes instances that the collector treats as roots, writes variables by id and reads
// them back through the same slot calls. Two names are declared before any instance exists and a
// third is added afterwards, so one instance holds values in both places. The ids found during
// setup are shared by the helpers and tests, and the helpers settle who releases each value.
class InstanceVariableSlots : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // The 2 matches the two names resolved next. Their order matters too: hp comes first, and
        // the first test expects it to be the base of an instance's slots.
        VarName_InitTables(0, 2);
        hp = VarName_Resolve("hp");
        note = VarName_Resolve("note");
        extra = VarName_FindOrAdd("extra");
    }

    void TearDown() override
    {
        CollectorTest::TearDown();
        VarName_InitTables(0, 0);
    }

    CInstance* Make()
    {
        auto* instance = new CInstance(0, 0, 100001 + made++, -1, false);
        // As a root the instance survives collections, so what its slots hold is reached through
        // it.
        GcAddRoot(instance);
        return instance;
    }

    // Takes over the caller's reference: the value is released once written, leaving the variable
    // as its holder. A caller must not release it again.
    static void Write(KWObjectBase* object, int32_t id, RValue value)
    {
        Variable_WriteBySlot(object, id, ArrayIndex_None, &value);
        RValueRelease(&value);
    }

    static RValue Read(KWObjectBase* object, int32_t id, bool* found = nullptr)
    {
        RValue out;
        // The out value must be a valid one before the read, since a read may release what it
        // held. Unset holds nothing to release.
        RValueSetUnset(&out);
        const bool read = Variable_ReadBySlot(object, id, ArrayIndex_None, &out, false, false);
        if (found != nullptr) *found = read;
        // The caller owns the result and releases it when it is a string.
        return out;
    }

    static std::vector<std::string> Names(KWObjectBase* object)
    {
        RValue value = ObjectValue(object);
        const char* names[8] = {};
        // Goes in as the room in the array and comes back as the number of names filled in, so
        // this helper serves objects of up to eight members.
        int32_t count = 8;
        Struct_GetMemberNames(&value, names, &count);
        return std::vector<std::string>(names, names + count);
    }

    static std::string OwnText(KWObjectBase* object)
    {
        RValue out = Undefined();
        StructToOwnText(&out, object);
        // Copied before the release below, which may free the text.
        std::string text = out.text->text;
        RValueRelease(&out);
        return text;
    }

    // "hp" = 5 in its slot and "extra" = "late" in the map; "note" is declared and never written.
    void Fill(KWObjectBase* instance) const
    {
        // Not released here, because Write does that.
        RValue late;
        RValueInitString(&late, "late");
        Write(instance, hp, RValue_Real(5));
        Write(instance, extra, late);
    }

    int32_t hp = -1;
    int32_t note = -1;
    int32_t extra = -1;
    int32_t made = 0;
};

}  // namespace

TEST_F(InstanceVariableSlots, DeclaredVariablesTakeSlotsAndANameNewAtRunTimeTheMap)
{
    CInstance* instance = Make();
    ASSERT_EQ(instance->variableBase, hp);
    ASSERT_EQ(instance->variableCount, 2u);
    ASSERT_GE(extra, hp + 2) << "the run-time name falls past the declared ones";
    Fill(instance);

    bool found = false;
    EXPECT_EQ(Read(instance, hp, &found).real, 5);
    EXPECT_TRUE(found);
    RValue late = Read(instance, extra, &found);
    EXPECT_TRUE(found);
    EXPECT_STREQ(RValueStringText(&late), "late");
    RValueRelease(&late);
    ASSERT_NE(instance->memberMap, nullptr);
    EXPECT_EQ(instance->memberMap->count, 1) << "only the run-time name is in the map";

    Read(instance, note, &found);
    EXPECT_FALSE(found) << "an unset slot is an absent variable";
    // Neither declaring the variable nor the failed read above put an entry in the map.
    EXPECT_EQ(instance->FindMapMember(note), nullptr);
    EXPECT_FALSE(instance->HasMember("note"));
    EXPECT_TRUE(instance->HasMember("hp"));
    EXPECT_TRUE(instance->HasMember("extra"));

    EXPECT_EQ(Names(instance), (std::vector<std::string>{"hp", "extra"})) << "slots in id order, then the map";
    EXPECT_EQ(OwnText(instance), "{ hp : 5, extra : \"late\" }");
}

TEST_F(InstanceVariableSlots, CopiesAndRecordsCarryBothKindsAndNoUnsetSlot)
{
    CInstance* source = Make();
    Fill(source);
    CInstance* copy = Make();
    copy->CopyFrom(*source, false);

    Buffer_Standard buffer(0, BufferKind_Grow, 1);
    source->Serialise(&buffer);
    // Writing left the position at the end of the record, so it goes back to the start before the
    // same buffer is read.
    buffer.Seek(0, 0);
    CInstance* restored = Make();
    ASSERT_TRUE(restored->Deserialise(&buffer, false));

    // The copy and the restored instance were both made empty, so whatever they hold came from the
    // source.
    for (CInstance* target : {copy, restored}) {
        EXPECT_EQ(Read(target, hp).real, 5);
        RValue late = Read(target, extra);
        EXPECT_STREQ(RValueStringText(&late), "late");
        RValueRelease(&late);
        // Starts true so that the false expected below must have been set by the read.
        bool found = true;
        Read(target, note, &found);
        EXPECT_FALSE(found);
        EXPECT_EQ(Names(target), (std::vector<std::string>{"hp", "extra"}));
    }
}

TEST_F(InstanceVariableSlots, TheCollectorKeepsWhatASlotHoldsAndFreesItOnceOverwritten)
{
    CInstance* instance = Make();
    // Not made a root, so after the write below the slot is the only thing keeping it alive.
    KWObjectBase* held = NewStruct();
    CWeakRef* watch = NewWeakRef(held);
    // The weak reference is itself a collected object, so it needs a root to be still there when
    // its target is checked. It does not keep that target alive.
    GcAddRoot(watch);
    Write(instance, hp, ObjectValue(held));
    CollectFully();
    EXPECT_EQ(watch->target, held);

    // A plain number replaces the struct, removing its last holder, so the next full collection
    // frees it and clears the watch's target.
    Write(instance, hp, RValue_Real(0));
    CollectFully();
    EXPECT_EQ(watch->target, nullptr);
}
