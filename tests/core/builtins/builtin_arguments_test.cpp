/*
 * Checks how builtins fetch typed arguments from their argument array. Each getter takes the array
 * and a position, converts the value found there or reports an error naming the current builtin,
 * and then returns a fallback. Most checks run through tables of value, expected result and
 * expected message, where a null message means that no error may appear. The accepted kinds and
 * the fallback differ from getter to getter, so the tables are where those differences are pinned
 * down.
 */
#include "core/builtins/builtin_arguments.h"

#include "core/gc/collector_test_support.h"
#include "core/methods/method_call.h"
#include "core/text/scratch_text.h"
#include "core/values/conversion_cases.h"
#include "core/values/value_test_support.h"
#include "script/instances/instance.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Each getter reads argument 1 of two, so the messages print 2 (the array getters print 1).
class BuiltinArguments : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // The getters put this name at the front of their messages, so it has to be set before any
        // of them runs.
        CurrentBuiltinName = "draw_thing";
    }

    void TearDown() override
    {
        CurrentBuiltinName = nullptr;
        // Texts rendered by ArgString live in the scratch pool, which is emptied here so that
        // nothing carries over to the next test.
        ScratchText_Reset();
        CollectorTest::TearDown();
    }
};

// Adapts a getter taking (args, position) to one taking a single value. The value goes to position
// 1 behind a plain 0, so a getter that read position 0 by mistake would return 0. The cell is
// copied without a reference, so the caller still owns it.
template <typename Getter>
auto Second(Getter getter)
{
    return [getter](RValue* value) {
        RValue args[2] = {MakeNumber(0), *value};
        return getter(args, 1);
    };
}

void NoBuiltin(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) {}

}  // namespace

TEST_F(BuiltinArguments, ArgRealTakesNumbersIntegersAndDigitFirstTexts)
{
    // A text is judged by its first character, which must be a digit: "0x1F" passes and gives 31,
    // while "-5" and " 5" are refused with 0.
    ExpectConversions<double>(Second(ArgReal), {
        {MakeNumber(2.5), 2.5, nullptr},
        {MakeBool(1), 1, nullptr},
        {MakeInt32(-3), -3, nullptr},
        {MakeValue(ValueKind_Ref, 4), 4, nullptr},
        {MakeValue(ValueKind_Int64, 5), 5, nullptr},
        {MakeString("5"), 5, nullptr},
        {MakeString("0x1F"), 31, nullptr},
        {MakeString("-5"), 0, "draw_thing argument 2 incorrect type (string) expecting a Number (KWGR)"},
        {MakeString(" 5"), 0, "draw_thing argument 2 incorrect type (string) expecting a Number (KWGR)"},
        {MakeValue(ValueKind_Undefined), 0, "draw_thing argument 2 incorrect type (undefined) expecting a Number (KWGR)"},
        {MakeValue(ValueKind_Ptr), 0, "(ptr) expecting a Number (KWGR)"},
    });
    // This text passes the first-character check but fails as a whole, which gives NaN and no 0.
    // NaN equals nothing, itself included, so it is checked outside the table.
    RValue trailing = MakeString("12abc");
    EXPECT_TRUE(std::isnan(Second(ArgReal)(&trailing))) << "the whole text must be a number";
    RValueRelease(&trailing);
}

TEST_F(BuiltinArguments, ArgFloatAlsoTakesANegativeTextAndNarrowsToSinglePrecision)
{
    // A leading minus is accepted here, where ArgReal refuses it, but "-x" still fails. 1e300 is
    // beyond the largest float and becomes infinity without an error.
    ExpectConversions<float>(Second(ArgFloat), {
        {MakeString("-5"), -5.0f, nullptr},
        {MakeNumber(0.1), 0.1f, nullptr},
        {MakeNumber(1e300), INFINITY, nullptr},
        {MakeString("-x"), 0.0f, "draw_thing argument 2 incorrect type (string) expecting a Number (KWGF)"},
    });
}

TEST_F(BuiltinArguments, ArgInt32KeepsTheLow32BitsOfThe64BitTruncation)
{
    // 4294967295 has its low 32 bits all set, which reads as -1. The fraction goes first, towards
    // zero, so -1.5 gives -1, and 0x100000002 loses its high bit and leaves 2.
    ExpectConversions<int32_t>(Second(ArgInt32), {
        {MakeNumber(4294967295.0), -1, nullptr},
        {MakeNumber(3e9), static_cast<int32_t>(3000000000LL - 4294967296LL), nullptr},
        {MakeNumber(-1.5), -1, nullptr},
        {MakeValue(ValueKind_Int64, 0x100000002), 2, nullptr},
        {MakeString("7"), 7, nullptr},
        {MakeString("0xFFFFFFFF"), -1, nullptr},
        {MakeValue(ValueKind_Ptr), 0, "draw_thing argument 2 incorrect type (ptr) expecting a Number (KWGI32)"},
    });
}

TEST_F(BuiltinArguments, ArgUInt32TruncatesNegativeNumbersTo32Bits)
{
    // Large positive numbers wrap: 5000000000 - 4294967296 = 705032704. Negative ones do not wrap
    // once they pass the int32 minimum: -3e9 gives 0x80000000, where wrapping would give
    // 1294967296.
    ExpectConversions<uint32_t>(Second(ArgUInt32), {
        {MakeNumber(4294967295.0), 4294967295u, nullptr},
        {MakeNumber(-1.0), 4294967295u, nullptr},
        {MakeNumber(-3e9), 0x80000000u, nullptr},
        {MakeNumber(5e9), 705032704u, nullptr},
        {MakeInt32(-2), 4294967294u, nullptr},
        {MakeValue(ValueKind_Undefined), 0u, "draw_thing argument 2 incorrect type (undefined) expecting a Number (KWGU32)"},
    });
}

TEST_F(BuiltinArguments, ArgInt64ReadsHexadecimalTextsAsInt64)
{
    // 0x123456789A needs more than 32 bits, so it shows that the text is not cut to an int32 on
    // the way.
    ExpectConversions<int64_t>(Second(ArgInt64), {
        {MakeNumber(1e15), 1000000000000000, nullptr},
        {MakeString("0x10"), 16, nullptr},
        {MakeString("0x123456789A"), 0x123456789A, nullptr},
        {MakeInt32(-2), -2, nullptr},
    });
    RValue undefined = MakeValue(ValueKind_Undefined);
    EXPECT_PRED2(ShowsError, ErrorsOf([&] { Second(ArgInt64)(&undefined); }),
                 "draw_thing argument 2 incorrect type (undefined) expecting a Number");
}

TEST_F(BuiltinArguments, ArgNumberOrPointerRefusesBools)
{
    int pointee = 0;
    // The fallback here is -1, not the 0 of the number getters, and the number 3.9 is truncated to
    // 3.
    ExpectConversions<int64_t>(Second(ArgNumberOrPointer), {
        {MakeNumber(3.9), 3, nullptr},
        {MakePointerValue(ValueKind_Ptr, &pointee), reinterpret_cast<int64_t>(&pointee), nullptr},
        {MakeInt32(-1), -1, nullptr},
        {MakeBool(1), -1, "draw_thing argument 2 incorrect type (bool) expecting a Number or Pointer"},
    });
}

TEST_F(BuiltinArguments, ArgPointerAndArgBool)
{
    int pointee = 0;
    ExpectConversions<void*>(Second(ArgPointer), {
        {MakePointerValue(ValueKind_Ptr, &pointee), &pointee, nullptr},
        {MakeNumber(1), nullptr, "draw_thing argument 2 incorrect type (number) expecting a Pointer"},
    });
    // Numbers are true only above one half, so 0.5 is false and 0.6 true. Bools follow another
    // rule: NaN is not above one half, yet a bool holding it is true. Undefined is false without
    // an error, whereas any text, even "true", is refused.
    ExpectConversions<bool>(Second(ArgBool), {
        {MakeNumber(0.5), false, nullptr},
        {MakeNumber(0.6), true, nullptr},
        {MakeBool(std::nan("")), true, nullptr},
        {MakeBool(0), false, nullptr},
        {MakePointerValue(ValueKind_Ptr, nullptr), false, nullptr},
        {ObjectValue(NewStruct()), true, nullptr},
        {MakeInt32(1), true, nullptr},
        {MakeValue(ValueKind_Int64, 0), false, nullptr},
        {MakeValue(ValueKind_Undefined), false, nullptr},
        {MakeString("true"), false, "draw_thing argument 2 incorrect type (string) expecting a Boolean (KWGB)"},
    });
}

TEST_F(BuiltinArguments, ArgStringRendersOtherKindsIntoTheScratchPool)
{
    // Whole reals print without decimals and the others here with two, so 2 gives "2" and 2.5
    // gives "2.50".
    const struct {
        RValue value;
        const char* text;
    } cases[] = {
        {MakeString("abc"), "abc"},
        {MakeValue(ValueKind_String), ""},
        {MakeNumber(2), "2"},
        {MakeNumber(2.5), "2.50"},
        {MakeValue(ValueKind_Int64, -40), "-40"},
        {MakeBool(1), "1"},
        {MakeValue(ValueKind_Undefined), "undefined"},
        {MakeValue(ValueKind_Ref, 3), "ref 3"},
    };
    for (const auto& entry : cases) {
        RValue args[2] = {MakeNumber(0), entry.value};
        EXPECT_STREQ(ArgString(args, 1), entry.text);
        // The argument shares its bits with the table entry, so this one release covers both.
        RValueRelease(&args[1]);
    }
    RValue args[2] = {MakeNumber(0), MakeValue(ValueKind_Null)};
    // A starting text that no conversion returns proves that the failed call really assigned its
    // empty text.
    const char* text = "not called";
    EXPECT_TRUE(Mentions(ErrorsOf([&] { text = ArgString(args, 1); }),
                         "draw_thing argument 2 incorrect type (null) expecting a String (KWGS)"));
    EXPECT_STREQ(text, "");
}

TEST_F(BuiltinArguments, ArgStructRefusesInstances)
{
    KWObjectBase* plain = NewStruct();
    CInstance* instance = new CInstance(0, 0, 100001, 0, false);
    // An instance is an object as well, and the message even calls it a struct, but it is refused
    // like a null object.
    ExpectConversions<KWObjectBase*>(Second(ArgStruct), {
        {ObjectValue(plain), plain, nullptr},
        {ObjectValue(instance), nullptr, "draw_thing argument 2 incorrect type (struct) needs to be a struct"},
        {ObjectValue(nullptr), nullptr, "needs to be a struct"},
        {MakeNumber(1), nullptr, "draw_thing argument 2 incorrect type (number) needs to be a struct"},
    });
}

TEST_F(BuiltinArguments, ArgArrayPrintsTheIndexItself)
{
    RefDynamicArrayOfRValue* array = NewArray(1);
    RValue args[2] = {MakeNumber(0), ArrayValue(array)};
    // The last argument says whether the builtin means to write: an immutable array passes with
    // false and is refused with true.
    EXPECT_EQ(ArgArray(args, 1, true), array);
    array->arrayFlags |= ArrayFlag_Immutable;
    EXPECT_EQ(ArgArray(args, 1, false), array);
    // Starts as the array so that the null checked below must come from the refused call.
    RefDynamicArrayOfRValue* refused = array;
    EXPECT_PRED2(ShowsError, ErrorsOf([&] { refused = ArgArray(args, 1, true); }),
                 "draw_thing :: argument 1 cannot be an immutable array");
    EXPECT_EQ(refused, nullptr);
    args[1] = MakeNumber(3);
    EXPECT_PRED2(ShowsError, ErrorsOf([&] { refused = ArgArray(args, 1, false); }),
                 "draw_thing :: argument 1 is not an array");
}

TEST_F(BuiltinArguments, ArgMethodTakesMethodsAndFunctionIndices)
{
    RValue args[4] = {ObjectValue(JS_CreateNativeFunction(NoBuiltin, 0)), MakeInt32(3), MakeString("f"), ObjectValue(NewStruct())};
    EXPECT_EQ(ArgMethod(args, 0, true), &args[0]);
    EXPECT_EQ(ArgMethod(args, 1, true), &args[1]);
    // With the last argument false a wrong kind gives null silently; with true, as in the next
    // check, it also raises the error.
    EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(ArgMethod(args, 2, false), nullptr); }), "");
    EXPECT_PRED2(ShowsError, ErrorsOf([&] { EXPECT_EQ(ArgMethod(args, 3, true), nullptr); }),
                 "draw_thing :: argument 3 is neither a method or a function");
    RValueRelease(&args[2]);
}

TEST_F(BuiltinArguments, ObjectsStandForTheirNumber)
{
    // The instance's id, 100042, is the number that the getters return for it.
    CInstance* instance = new CInstance(0, 0, 100042, 0, false);
    RValue args[1] = {ObjectValue(instance)};
    EXPECT_EQ(ArgReal(args, 0), 100042);
    EXPECT_EQ(ArgInt32(args, 0), 100042);
    args[0] = ObjectValue(NewStruct());
    EXPECT_TRUE(Mentions(ErrorsOf([&] { EXPECT_EQ(ArgReal(args, 0), 0); }), "incorrect type (struct) expecting a Number (KWGR)"))
        << "a struct without a primitive has no number";
}
