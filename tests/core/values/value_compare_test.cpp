/*
 * Fixes the answers of RValue_Compare, RValue_Hash and the tolerance setting across kinds of
 * value. A comparison gives 0 for equal and a sign for order, but 1 also serves for pairs without
 * an order, and undefined against a number gives -2, so swapping the operands does not always flip
 * the sign. Value, Real and OwnedText build the operands; the first two take no reference, so
 * arrays and objects live on the test's stack and their values are not released.
 */
#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/script_error.h"
#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kDsPrecision = 0.00000001;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The whole 64-bit payload is written, so the default 0 also gives a null string record or a null
// array.
RValue Value(uint32_t kind, int64_t payload = 0)
{
    RValue value;
    value.i64 = payload;
    value.flags = 0;
    value.kind = kind;
    return value;
}

// A bool keeps its truth as a real, so this builds bools too, even one holding 1.9.
RValue Real(double number, uint32_t kind = ValueKind_Number)
{
    RValue value = Value(kind);
    value.real = number;
    return value;
}

// String values that release themselves.
struct OwnedText {
    // Tests pass this value on by plain copy, which takes no reference, so the one release in the
    // destructor balances the string made in the constructor.
    RValue value;
    explicit OwnedText(const char* text)
    {
        value.flags = 0;
        RValueInitString(&value, text);
    }
    ~OwnedText() { RValueRelease(&value); }
};

int Compare(const RValue& left, const RValue& right, double tolerance = kDsPrecision)
{
    return RValue_Compare(&left, &right, tolerance, false);
}

}  // namespace

TEST(RValue_Compare, NumbersWithinTheToleranceAreEqual)
{
    EXPECT_EQ(Compare(Real(1), Real(1.000000005)), 0);
    EXPECT_EQ(Compare(Real(1), Real(1.0001)), -1);
    EXPECT_EQ(Compare(Real(1.5), Real(1), 0.5), 0);
    // NaN gives 1 on either side, so the answer does not say which operand is larger.
    EXPECT_EQ(Compare(Real(NAN), Real(3)), 1);
    EXPECT_EQ(Compare(Real(3), Real(NAN)), 1);
    // Infinity minus infinity is NaN, so the difference alone cannot show that these are equal.
    EXPECT_EQ(Compare(Real(kInfinity), Real(kInfinity)), 0);
    EXPECT_EQ(Compare(Real(kInfinity), Real(-kInfinity)), 1);
    EXPECT_EQ(Compare(Real(1, ValueKind_Bool), Real(1)), 0);
}

// Plain numbers are answered without the general rules; every corner of those rules must give the
// same answer on that path: NaN, infinities, signed zeros, differences at the tolerance, a
// difference that overflows, a zero, negative or NaN tolerance.
TEST(RValue_Compare, PlainNumbersFollowTheGeneralRulesAtEveryCorner)
{
    const double numbers[] = {0.0, -0.0, 1.0, 1.5, -1.5, 1e-9, 1.00001, 1.7e308, -1.7e308,
                              kInfinity, -kInfinity, NAN, -NAN};
    const double tolerances[] = {0.0, kDsPrecision, 0.00001, 0.5, -0.5, kInfinity, NAN};
    // 13 by 13 numbers under 7 tolerances give 1183 comparisons. They show only agreement with
    // RValue_CompareAny; the fixed answers after the loops pin down the rule itself.
    for (double tolerance : tolerances) {
        for (double left : numbers) {
            for (double right : numbers) {
                const RValue l = Real(left), r = Real(right);
                EXPECT_EQ(RValue_Compare(&l, &r, tolerance, false), RValue_CompareAny(&l, &r, tolerance, false))
                    << left << " against " << right << " within " << tolerance;
            }
        }
    }
    EXPECT_EQ(Compare(Real(1), Real(1.5), 0.5), 0) << "a difference at the tolerance is equal";
    EXPECT_EQ(Compare(Real(2), Real(2), -0.5), 1) << "nothing is within a negative tolerance";
    EXPECT_EQ(Compare(Real(1.7e308), Real(-1.7e308)), 1) << "an overflowing difference keeps its sign";
}

TEST(RValue_Compare, IntegerKindsFollowTheirOwnRules)
{
    // Single precision has steps of 8 near 100000000, so the half is lost against an int32;
    // against an int64 it stays and exceeds the tolerance.
    EXPECT_EQ(Compare(Real(100000000.5), Value(ValueKind_Int32, 100000000)), 0) << "single precision";
    EXPECT_EQ(Compare(Real(100000000.5), Value(ValueKind_Int64, 100000000)), 1);
    // INT32_MIN - 1 does not fit 32 bits and INT64_MAX + 1 does not fit 64, so the order cannot
    // come from a plain subtraction in the operands' own width.
    EXPECT_EQ(Compare(Value(ValueKind_Int32, INT32_MIN), Value(ValueKind_Int32, 1)), -1);
    EXPECT_EQ(Compare(Value(ValueKind_Int64, INT64_MAX), Value(ValueKind_Int64, -1)), 1);
    EXPECT_EQ(Compare(Value(ValueKind_Int32, -1), Value(ValueKind_Int64, -1)), 0) << "sign-extended";
    EXPECT_EQ(Compare(Real(1.9, ValueKind_Bool), Value(ValueKind_Int32, 1)), 0) << "bool truncated";
    EXPECT_EQ(Compare(Value(ValueKind_Int32, 5), Value(ValueKind_Ref, 5)), 1) << "int32 against ref has no order";
}

TEST(RValue_Compare, StringsCompareByContentAndAgainstNumbersByConversion)
{
    OwnedText abc("abc"), abd("abd"), b("b"), empty(""), ten("10"), tenAndABit("10.0000001"), yes("TRUE");
    // A string without a record equals "", yet it gives 1 against "abc" from either side.
    RValue noRecord = Value(ValueKind_String);
    EXPECT_EQ(Compare(abc.value, abd.value), -1);
    EXPECT_EQ(Compare(b.value, abc.value), 1);
    EXPECT_EQ(Compare(empty.value, noRecord), 0);
    EXPECT_EQ(Compare(noRecord, abc.value), 1);
    EXPECT_EQ(Compare(abc.value, noRecord), 1);
    EXPECT_EQ(Compare(ten.value, Real(10)), 0);
    EXPECT_EQ(Compare(tenAndABit.value, Real(10), 1.0), 1) << "no tolerance for texts";
    EXPECT_EQ(Compare(abc.value, Real(1)), 1);
    EXPECT_EQ(Compare(Value(ValueKind_Int32, 10), ten.value), 0);
    EXPECT_EQ(Compare(Value(ValueKind_Int64, 11), ten.value), 1);
    EXPECT_EQ(Compare(yes.value, Real(1, ValueKind_Bool)), 0);
}

TEST(RValue_Compare, ArraysUndefinedObjectsAndTheRest)
{
    RefDynamicArrayOfRValue first, second;
    KWObjectBase object;
    RValue a = Value(ValueKind_Array), other = Value(ValueKind_Array), nullArray = Value(ValueKind_Array);
    a.array = &first;
    other.array = &second;
    RValue undefined = Value(ValueKind_Undefined), structValue = Value(ValueKind_Object);
    structValue.object = &object;
    OwnedText text("x");
    // Arrays are equal by identity: first and second are both untouched since construction and
    // still differ.
    EXPECT_EQ(Compare(a, a), 0);
    EXPECT_EQ(Compare(a, other), 1);
    EXPECT_EQ(Compare(a, Real(5)), 1);
    EXPECT_EQ(Compare(undefined, a), 1);
    EXPECT_EQ(Compare(nullArray, undefined), 0);
    EXPECT_EQ(Compare(undefined, Real(0)), -2);
    EXPECT_EQ(Compare(undefined, undefined), 0);
    EXPECT_EQ(Compare(undefined, text.value), 1);
    // A struct comes after a number whichever side it is on: 1, then -1.
    EXPECT_EQ(Compare(structValue, Real(1)), 1);
    EXPECT_EQ(Compare(Real(1), structValue), -1);
    EXPECT_EQ(Compare(structValue, structValue), 0);
    EXPECT_EQ(Compare(Value(ValueKind_Null), Real(1)), 1);
}

TEST(RValue_Compare, ReportsOnlyWhatItIsAskedToExceptUnsetValues)
{
    RefDynamicArrayOfRValue array;
    RValue arrayValue = Value(ValueKind_Array);
    arrayValue.array = &array;
    RValue five = Real(5), unset = Value(ValueKind_Unset), undefined = Value(ValueKind_Undefined);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RValue_Compare(&arrayValue, &five, 0, false), 1);
    EXPECT_EQ(RValue_Compare(&unset, &undefined, 0, false), 1) << "undefined against unset is not reported";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ScriptErrors.aborting = false;  // a game that an earlier error ended shows no more errors
    testing::internal::CaptureStdout();
    // The unset report appears although the last argument is false, and the answer is 0, as for
    // equal values.
    EXPECT_EQ(RValue_Compare(&unset, &five, 0, false), 0);
    ScriptErrors.aborting = false;  // the first error ended the game, which shows no later one
    EXPECT_EQ(RValue_Compare(&arrayValue, &five, 0, true), 1);
    std::string errors = testing::internal::GetCapturedStdout();
    EXPECT_NE(errors.find("Cannot compare unset variables"), std::string::npos);
    EXPECT_NE(errors.find("Illegal array use"), std::string::npos);
}

TEST(ValueHash, NumbersHashTheirRealBytesAndTextsTheirBytes)
{
    const auto Hash = [](RValue value) { return RValue_Hash(&value); };
    OwnedText empty(""), b("b"), a("a");
    const RValue noText = Value(ValueKind_String);
    EXPECT_EQ(Hash(Real(5.0)), Hash(Value(ValueKind_Int32, 5)));
    EXPECT_EQ(Hash(Real(5.0)), Hash(Value(ValueKind_Int64, 5)));
    EXPECT_EQ(Hash(Real(1.0)), Hash(Real(1.0, ValueKind_Bool)));
    // 0.0 and -0.0 compare equal but differ in their sign bit, and 0.1 + 0.2 is
    // 0.30000000000000004, well within 1e-8 of 0.3. Hashes follow the bytes, so values that
    // compare equal can still hash apart.
    EXPECT_NE(Hash(Real(0.0)), Hash(Real(-0.0)));
    EXPECT_NE(Hash(Real(0.3)), Hash(Real(0.1 + 0.2)));
    EXPECT_EQ(Hash(noText), 0xFFFFFFFFu);
    EXPECT_EQ(Hash(Value(ValueKind_Undefined)), 0u);
    EXPECT_EQ(Hash(Value(ValueKind_Null)), Hash(Real(0.0))) << "no number: the conversion's fallback";

    // The 256-bucket order of a ds_map follows from these.
    const struct {
        RValue value;
        uint32_t bucket;
    } buckets[] = {{b.value, 6}, {a.value, 188}, {Real(2.0), 6}, {Real(1.0), 22}, {empty.value, 255}, {noText, 255}};
    // The low eight bits pick the bucket, so "b" and 2.0 share bucket 6, and the hash 0xFFFFFFFF
    // of a missing text lands in 255.
    for (const auto& c : buckets) EXPECT_EQ(Hash(c.value) & 255, c.bucket);
}

TEST(ValueHash, DsPrecisionKeepsTheMagnitude)
{
    EXPECT_EQ(Ds_SetPrecision(-0.5), 0.5);
    EXPECT_EQ(DsTolerance(), 0.5);
    // The precision outlives the call, so the test puts 1e-8 in force for whatever runs next.
    Ds_SetPrecision(kDsPrecision);
    EXPECT_EQ(DsTolerance(), kDsPrecision);
}
