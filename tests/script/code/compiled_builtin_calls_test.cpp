// Builtin calls as compiled game code makes them: by a record bound to its table entry when the
// game loads, with the arguments in the caller's own array.
#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the last builtin saw: argc and the kinds of the slots it reads.
struct Seen {
    // No call passes -1, so a count left at -1 means that no builtin has run.
    int argc = -1;
    std::vector<int> kinds;
};
// Builtins are plain functions without a context argument, so they report through this global,
// which each call overwrites.
Seen seen;

// Reads is how many slots the builtin touches whatever argc says. With Reads 3 and argc 1 it still
// reads args[1] and args[2], so the caller must have filled them.
template <int Reads>
void RecordKinds(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    seen.argc = argc;
    seen.kinds.clear();
    for (int i = 0; i < Reads; ++i) seen.kinds.push_back(RValueKind(&args[i]));
    // The result names the instantiation that ran.
    result = RValue_Real(Reads);
}

class CompiledBuiltinCallTest : public testing::Test {
protected:
    // The builtin table is shared by the whole process, so it is freed on both sides of a test to
    // keep registrations from leaking between tests.
    void SetUp() override { Function_FreeTable(); }
    void TearDown() override { Function_FreeTable(); }

    static LinkRecord Bound(const char* name)
    {
        // The index is looked up by name here, so the builtin has to be registered before its
        // record is made.
        LinkRecord record{name, Builtin_FindIndex(name)};
        CompiledBuiltin_Bind(&record);
        return record;
    }
};

RValue TextValue(const char* text)
{
    // The fields get defined contents before the string is put in; the caller releases the string
    // with RValueFree.
    RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueInitString(&value, text);
    return value;
}

}  // namespace

TEST_F(CompiledBuiltinCallTest, ACallWithFewerArgumentsThanTheBuiltinReadsSeesUndefinedNotStaleValues)
{
    Builtin_Register("reads_one", RecordKinds<1>, 1);
    Builtin_Register("reads_three", RecordKinds<3>, 3);
    Builtin_Register("reads_four", RecordKinds<4>, 4);
    const LinkRecord one = Bound("reads_one"), three = Bound("reads_three"), four = Bound("reads_four");
    RValue text = TextValue("stale"), number = RValue_Real(7), result{};
    struct Case {
        const char* name;
        // The number of arguments is fixed where each call is written, so every case brings its
        // own lambda. The lambdas capture nothing, which lets them convert to this plain function
        // pointer.
        void (*call)(const LinkRecord& record, RValue* result, const RValue& text, const RValue& number);
        const LinkRecord& record;
        int argc;
        std::vector<int> kinds;
    } cases[] = {
        {"one of one, none given", [](const LinkRecord& r, RValue* out, const RValue&, const RValue&) { CallCompiledBuiltin(nullptr, nullptr, out, r); },
         one, 0, {ValueKind_Undefined}},
        {"three, one given", [](const LinkRecord& r, RValue* out, const RValue& t, const RValue&) { CallCompiledBuiltin(nullptr, nullptr, out, r, t); },
         three, 1, {ValueKind_String, ValueKind_Undefined, ValueKind_Undefined}},
        {"four, two given", [](const LinkRecord& r, RValue* out, const RValue& t, const RValue& n) { CallCompiledBuiltin(nullptr, nullptr, out, r, n, t); },
         four, 2, {ValueKind_Number, ValueKind_String, ValueKind_Undefined, ValueKind_Undefined}},
        {"three, three given", [](const LinkRecord& r, RValue* out, const RValue& t, const RValue& n) { CallCompiledBuiltin(nullptr, nullptr, out, r, n, t, n); },
         three, 3, {ValueKind_Number, ValueKind_String, ValueKind_Number}},
    };
    for (const Case& c : cases) {
        // A full call first leaves defined values wherever the next call's missing slots could lie.
        CallCompiledBuiltin(nullptr, nullptr, &result, four, text, text, text, text);
        // For "three, one given" the slots after the text would show ValueKind_String if they
        // still held the full call's values; the case expects undefined in both.
        c.call(c.record, &result, text, number);
        // The count stays at the number of arguments given, even where further slots are filled
        // with undefined.
        EXPECT_EQ(seen.argc, c.argc) << c.name;
        EXPECT_EQ(seen.kinds, c.kinds) << c.name;
        EXPECT_EQ(RValueKind(&result), ValueKind_Number) << c.name;
    }
    // The cases share this one string by reference, so it is freed once, after the last of them.
    RValueFree(&text);
}

TEST_F(CompiledBuiltinCallTest, ARecordWhoseEntriesMovedStillReachesTheBuiltinOfItsId)
{
    Builtin_Register("reads_one", RecordKinds<1>, 1);
    Builtin_Register("reads_two", RecordKinds<2>, 2);
    // Bound before the fillers are registered and never bound again, so the call below uses a
    // record older than the grown table.
    const LinkRecord two = Bound("reads_two");
    for (int i = 0; i < 600; ++i) Builtin_Register(("filler_" + std::to_string(i)).c_str(), RecordKinds<0>, 0);
    RValue number = RValue_Real(1), result{};
    CallCompiledBuiltin(nullptr, nullptr, &result, two, number);
    // A filler reads no slots and returns 0, so reaching one by mistake would give an empty list
    // here and 0 below instead of 2.
    EXPECT_EQ(seen.kinds, (std::vector<int>{ValueKind_Number, ValueKind_Undefined}));
    EXPECT_EQ(result.real, 2);
}
