/*
 * Checks how values are named, truncated to integers, hashed and judged as true or false. The
 * parts build on one another: a number's hash is its truncated value, so the truncation rules for
 * huge numbers also decide hashes. Misuse such as an unset value prints a report and still returns
 * a result, so those tests check both. The truth test depends on the global MathEpsilon, which one
 * test changes and has to put back.
 */
#include "core/arrays/ref_dynamic_array.h"
#include "core/objects/kw_object_base.h"
#include "core/text/number_truncation.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The object kind is not in the table because its name depends on the object. The last row sets
// bit 24 above kind 13 and must still read as bool, so names go by the masked kind.
TEST(RValueKindName, NamesEveryKind)
{
    const struct {
        uint32_t kind;
        const char* name;
    } cases[] = {
        {0, "number"}, {1, "string"}, {2, "array"}, {3, "ptr"}, {4, "vec3"}, {5, "undefined"},
        {7, "int32"}, {8, "vec4"}, {9, "vec44"}, {10, "int64"}, {11, "accessor"}, {12, "null"},
        {13, "bool"}, {14, "iterator"}, {15, "ref"}, {16, "unknown"}, {0xFFFFFE, "unknown"},
        {ValueKind_Unset, "unset"}, {0x01000000 | 13, "bool"},
    };
    for (const auto& c : cases) {
        RValue value = MakeValue(c.kind);
        EXPECT_STREQ(RValueKindName(&value), c.name) << c.kind;
    }
}

TEST(RValueKindName, ObjectIsMethodOnlyForMethodObjects)
{
    for (int32_t objectKind = 0; objectKind < 26; ++objectKind) {
        KWObjectBase object;
        object.objectKind = objectKind;
        RValue value = MakePointerValue(ValueKind_Object, &object);
        EXPECT_STREQ(RValueKindName(&value), objectKind == ObjectKind_Method ? "method" : "struct") << objectKind;
    }
    // Without an object there is no object kind to read, so the name must fall back to "struct"
    // without following the pointer.
    RValue null = MakeValue(ValueKind_Object);
    EXPECT_STREQ(RValueKindName(&null), "struct");
}

// The fraction is dropped before the range matters: 2147483647.9 still fits, and 2147483648.0 does
// not. C++ leaves a conversion out of range undefined, so the minimum is the fixed answer. It is
// also a proper result, as for -2147483648.9, so a caller cannot tell the two apart.
TEST(TruncateToInt, GivesTheTypeMinimumForNaNAndOutOfRangeValues)
{
    EXPECT_EQ(TruncateToInt32(3.9), 3);
    EXPECT_EQ(TruncateToInt32(-3.9), -3);
    EXPECT_EQ(TruncateToInt32(2147483647.9), 2147483647);
    EXPECT_EQ(TruncateToInt32(-2147483648.9), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(3e9), INT32_MIN);
    EXPECT_EQ(TruncateToInt32(std::nan("")), INT32_MIN);
    EXPECT_EQ(TruncateToInt64(-9.5e18), INT64_MIN);
    EXPECT_EQ(TruncateToInt64(9.3e18), INT64_MIN);
    EXPECT_EQ(TruncateToInt64(-std::numeric_limits<double>::infinity()), INT64_MIN);
}

TEST(RValueHash, FollowsTheKindRules)
{
    RValue number = MakeNumber(3.9), negative = MakeNumber(-3.9), huge = MakeNumber(1e300);
    EXPECT_EQ(RValueHash(&number), 3);
    EXPECT_EQ(RValueHash(&negative), -3);
    // 1e300 is out of range for an int32, so the hash is what TruncateToInt32 gives for such
    // numbers.
    EXPECT_EQ(RValueHash(&huge), INT32_MIN);

    // The payload of 77 must not matter: undefined values hash to 1.
    RValue undefined = MakeValue(ValueKind_Undefined, 77);
    EXPECT_EQ(RValueHash(&undefined), 1);

    // An empty text and a text record without characters hash alike, while a string value with no
    // record at all hashes to 0.
    RValue abc = MakeString("abc"), empty = MakeString(""), noText = MakeString(nullptr);
    RValue noRecord = MakeValue(ValueKind_String);
    EXPECT_EQ(static_cast<uint32_t>(RValueHash(&abc)), 0xCADBBE3Du);  // the complement of the usual CRC-32
    EXPECT_EQ(static_cast<uint32_t>(RValueHash(&empty)), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(RValueHash(&noText)), 0xFFFFFFFFu);
    EXPECT_EQ(RValueHash(&noRecord), 0);
    RValueRelease(&abc);
    RValueRelease(&empty);
    RValueRelease(&noText);

    RValue elements[1];
    RefDynamicArrayOfRValue array;
    array.elements = elements;
    RValue arrayValue = MakePointerValue(ValueKind_Array, &array), nullArray = MakeValue(ValueKind_Array);
    // An array hashes by the address of its element storage, cut to 32 bits, and not by its
    // contents.
    EXPECT_EQ(RValueHash(&arrayValue), static_cast<int32_t>(reinterpret_cast<uintptr_t>(elements)));
    EXPECT_EQ(RValueHash(&nullArray), 0);
    array.elements = nullptr;  // the array frees its storage, and this storage is the test's

    // Only the low 32 bits count, so the leading 1 of 0x123456789 is lost.
    RValue int64 = MakeValue(ValueKind_Int64, 0x123456789);
    EXPECT_EQ(RValueHash(&int64), 0x23456789);
}

TEST(RValueHash, ReportsAnUnsetValueAndHashesItsPayload)
{
    RValue unset = MakeValue(ValueKind_Unset, 42);
    ScriptErrors.aborting = false;  // a game that an earlier error ended shows no more errors
    CaptureStdout();
    int32_t hash = RValueHash(&unset);
    EXPECT_NE(GetCapturedStdout().find("HASH argument is unset"), std::string::npos);
    EXPECT_EQ(hash, 42);
}

TEST(RValueGreaterThanHalf, NumbersAreTrueAboveHalfBeyondTheEpsilon)
{
    // 0.500001 exceeds a half by 0.000001 and is still false, while 0.50002 exceeds it by 0.00002
    // and is true, so the epsilon in force must lie between those margins. NaN must be true, which
    // a plain "greater than 0.5" would not give.
    const struct {
        double number;
        bool truth;
    } cases[] = {{1, true}, {0.5, false}, {0.500001, false}, {0.50002, true}, {0, false}, {-1, false},
                 {std::nan(""), true}, {-std::numeric_limits<double>::infinity(), false}};
    for (const auto& c : cases) {
        RValue value = MakeNumber(c.number);
        EXPECT_EQ(RValueGreaterThanHalf(&value), c.truth) << c.number;
    }
}

TEST(RValueGreaterThanHalf, OtherKindsFollowTheValueComparison)
{
    RValue int32One = MakeValue(ValueKind_Int32, 1), int32Zero = MakeValue(ValueKind_Int32, 0);
    RValue boolTrue = MakeNumber(1.0), undefined = MakeValue(ValueKind_Undefined);
    boolTrue.kind = ValueKind_Bool;
    RValue one = MakeString("1"), zero = MakeString("0"), refText = MakeString("ref 3");
    EXPECT_TRUE(RValueGreaterThanHalf(&int32One));
    EXPECT_FALSE(RValueGreaterThanHalf(&int32Zero));
    EXPECT_TRUE(RValueGreaterThanHalf(&boolTrue));
    EXPECT_FALSE(RValueGreaterThanHalf(&undefined)) << "undefined against a number is unordered";
    EXPECT_TRUE(RValueGreaterThanHalf(&one));
    EXPECT_FALSE(RValueGreaterThanHalf(&zero));
    EXPECT_TRUE(RValueGreaterThanHalf(&refText));
    RValueRelease(&one);
    RValueRelease(&zero);
    RValueRelease(&refText);
}

// Each misuse still has a fixed answer after its report: text that is no number and arrays are
// true, an unset value is false.
TEST(RValueGreaterThanHalf, ReportsTextsThatAreNoNumbersArraysAndUnsetValues)
{
    RefDynamicArrayOfRValue array;
    RValue text = MakeString("abc"), arrayValue = MakePointerValue(ValueKind_Array, &array);
    RValue unset = MakeValue(ValueKind_Unset);
    EXPECT_PRED2(Mentions, ErrorsOf([&] { EXPECT_TRUE(RValueGreaterThanHalf(&text)); }), "unable to convert string \"abc\" to float");
    EXPECT_PRED2(Mentions, ErrorsOf([&] { EXPECT_TRUE(RValueGreaterThanHalf(&arrayValue)); }), "Illegal array use");
    EXPECT_PRED2(Mentions, ErrorsOf([&] { EXPECT_FALSE(RValueGreaterThanHalf(&unset)); }), "Cannot compare unset variables");
    // The array lives on the stack and belongs to the test, so only the text is released.
    RValueRelease(&text);
}

TEST(RValueGreaterThanHalf, ReadsTheCurrentEpsilon)
{
    double saved = MathEpsilon;
    RValue value = MakeNumber(0.9);
    MathEpsilon = 0.5;
    // 0.9 is above a half by 0.4, less than the epsilon of 0.5, so it is false until the old
    // epsilon returns. A fatal assertion here would leave the test before the global is restored
    // and affect later tests.
    EXPECT_FALSE(RValueGreaterThanHalf(&value));
    MathEpsilon = saved;
    EXPECT_TRUE(RValueGreaterThanHalf(&value));
}
