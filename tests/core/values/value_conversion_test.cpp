/*
 * Runs the conversions from a value to real, int32, int64, bool and pointer over tables of kinds,
 * and checks the text readers directly. A row gives the value, the expected result and a piece of
 * the report it must print, or null when it must print nothing; ExpectConversions converts,
 * compares and then releases the value. A reported conversion gives 0 or false, while a string
 * value without a record gives the same silently.
 */
#include "core/values/value_conversion.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/values/conversion_cases.h"
#include "core/values/value_test_support.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The record exists but its text pointer is null, which differs from a string value whose record
// pointer is null. The record is static because the value holds its address after this function
// returns.
RValue TextlessString()
{
    static SharedText record{nullptr, {1000}, 0};
    RValue value = MakeValue(ValueKind_String);
    value.text = &record;
    return value;
}

// Only its address matters: it serves as a pointer payload that is not null.
int pointee;

}  // namespace

TEST(TextReaders, ReadNumbersAndTruthFromTheStartOfATextWhateverFollows)
{
    double number = -1;
    EXPECT_TRUE(TextToNumber("12abc", &number));
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(TextToNumber("ref 7", &number));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(TextToNumber("ref x", &number));
    EXPECT_FALSE(TextToNumber("abc", &number));
    // number was 7 before the two failed reads, so a failed read writes 0 and does not leave the
    // old value.
    EXPECT_EQ(number, 0);

    bool truth = true;
    EXPECT_TRUE(TextToBool("TRUE", &truth));
    EXPECT_TRUE(truth);
    EXPECT_TRUE(TextToBool("fAlSe", &truth));
    EXPECT_FALSE(truth);
    EXPECT_TRUE(TextToBool("0.5", &truth));
    EXPECT_FALSE(truth) << "strictly above one half";
    // Unlike a number, a truth word must be the whole text: "truely" fails where "12abc" gives 12.
    EXPECT_FALSE(TextToBool("truely", &truth));

    int32_t narrow = 0;
    EXPECT_TRUE(TextToInt32("4000000000", &narrow));
    EXPECT_EQ(narrow, INT32_MAX) << "saturates at 32 bits although long has 64";
    EXPECT_TRUE(TextToInt32("-4000000000", &narrow));
    EXPECT_EQ(narrow, INT32_MIN);
    int64_t wide = 0;
    EXPECT_TRUE(TextToInt64("99999999999999999999", &wide));
    EXPECT_EQ(wide, INT64_MAX);
    EXPECT_FALSE(TextToInt64("x1", &wide));
}

TEST(RValueToReal, EveryKind)
{
    RefDynamicArrayOfRValue someArray;
    // 2^53 + 1 is 9007199254740993, which a double cannot hold; it rounds to 9007199254740992. A
    // kind without a name, such as 99, is reported as unknown.
    ExpectConversions<double>(RValueToReal, {
        {MakeNumber(2.5), 2.5, nullptr},
        {MakeBool(1), 1, nullptr},
        {MakeString("12abc"), 12, nullptr},
        {MakeString("ref 7"), 7, nullptr},
        {MakeString("abc"), 0, "unable to convert string \"abc\" to number"},
        {MakeValue(ValueKind_String), 0, nullptr},
        {TextlessString(), 0, nullptr},
        {MakePointerValue(ValueKind_Array, &someArray), 0, "REAL argument incorrect type array"},
        {MakePointerValue(ValueKind_Ptr, &pointee), 0, "REAL argument incorrect type ptr"},
        {MakeValue(ValueKind_Undefined), 0, "REAL argument incorrect type undefined"},
        {MakeInt32(-5), -5, nullptr},
        {MakeValue(ValueKind_Ref, 9), 9, nullptr},
        {MakeValue(ValueKind_Int64, (int64_t{1} << 53) + 1), 9007199254740992.0, nullptr},
        {MakeValue(ValueKind_Unset), 0, "REAL argument is unset"},
        {MakeValue(ValueKind_Null), 0, "REAL argument incorrect type null"},
        {MakeValue(99), 0, "REAL argument incorrect type unknown"},
    });
}

TEST(RValueToInt32, EveryKind)
{
    RefDynamicArrayOfRValue someArray;
    // Numbers are cut toward zero before the range matters, so 2147483647.9 still fits, while
    // 2147483648.0 gives INT32_MIN, as do 3e9 and NaN. Texts saturate instead: "4000000000" gives
    // INT32_MAX. Int64 and pointer payloads keep their low 32 bits, so 0x100000005 becomes 5 and
    // 0x1FFFFFFFF becomes -1.
    ExpectConversions<int32_t>(RValueToInt32, {
        {MakeNumber(3.9), 3, nullptr},
        {MakeNumber(-3.9), -3, nullptr},
        {MakeNumber(3e9), INT32_MIN, nullptr},
        {MakeNumber(2147483647.9), INT32_MAX, nullptr},
        {MakeNumber(-2147483648.9), INT32_MIN, nullptr},
        {MakeNumber(2147483648.0), INT32_MIN, nullptr},
        {MakeNumber(std::nan("")), INT32_MIN, nullptr},
        {MakeBool(1), 1, nullptr},
        {MakeString(" 42xyz"), 42, nullptr},
        {MakeString("4000000000"), INT32_MAX, nullptr},
        {MakeString("abc"), 0, "unable to convert string \"abc\" to integer"},
        {MakeValue(ValueKind_String), 0, nullptr},
        {MakePointerValue(ValueKind_Array, &someArray), 0, "I32 argument is array"},
        {MakeValue(ValueKind_Ptr, 0x100000005), 5, nullptr},
        {MakeValue(ValueKind_Undefined), 0, "I32 argument is undefined"},
        {MakeValue(ValueKind_Int64, 0x1FFFFFFFF), -1, nullptr},
        {MakeValue(ValueKind_Ref, 12), 12, nullptr},
        {MakeValue(ValueKind_Unset), 0, "I32 argument is unset"},
        {MakeValue(ValueKind_Null), 0, "I32 argument incorrect type 12"},
    });
}

TEST(RValueToInt64, EveryKind)
{
    RefDynamicArrayOfRValue someArray;
    // An out-of-range number such as 1e20 gives INT64_MIN, but the text "9223372036854775808", one
    // above INT64_MAX, saturates at INT64_MAX. The pointer payload passes with all its bits,
    // unlike in the int32 conversion.
    ExpectConversions<int64_t>(RValueToInt64, {
        {MakeNumber(-7.9), -7, nullptr},
        {MakeNumber(1e20), INT64_MIN, nullptr},
        {MakeBool(1), 1, nullptr},
        {MakeString("9223372036854775808"), INT64_MAX, nullptr},
        {MakeString("x"), 0, "unable to convert string \"x\" to int64"},
        {MakePointerValue(ValueKind_Array, &someArray), 0, "INT64 argument is array"},
        {MakeValue(ValueKind_Ptr, 0x123456789), 0x123456789, nullptr},
        {MakeValue(ValueKind_Undefined), 0, "I64 argument is undefined"},
        {MakeInt32(-1), -1, nullptr},
        {MakeValue(ValueKind_Unset), 0, "I64 argument is unset"},
        {MakeValue(ValueKind_Vec3), 0, "I64 argument incorrect type 4"},
    });
}

TEST(RValueToBool, EveryKindStrictlyAboveOneHalf)
{
    RefDynamicArrayOfRValue someArray;
    // Truth means above 0.5, so int32 -1 is false, and so is NaN, which is not above anything.
    // Undefined is false without a report here, though the other conversions report it; null is
    // still reported. A pointer is true when it is not null.
    ExpectConversions<bool>(RValueToBool, {
        {MakeNumber(0.5), false, nullptr},
        {MakeNumber(0.5000001), true, nullptr},
        {MakeNumber(0.6), true, nullptr},
        {MakeNumber(std::nan("")), false, nullptr},
        {MakeBool(1), true, nullptr},
        {MakeString("TRUE"), true, nullptr},
        {MakeString("false"), false, nullptr},
        {MakeString("0.7"), true, nullptr},
        {MakeString("yes"), false, "unable to convert string \"yes\" to bool"},
        {MakeValue(ValueKind_String), false, nullptr},
        {MakePointerValue(ValueKind_Array, &someArray), false, "bool argument is array"},
        {MakePointerValue(ValueKind_Ptr, nullptr), false, nullptr},
        {MakePointerValue(ValueKind_Ptr, &pointee), true, nullptr},
        {MakeValue(ValueKind_Undefined), false, nullptr},
        {MakeInt32(1), true, nullptr},
        {MakeInt32(-1), false, nullptr},
        {MakeValue(ValueKind_Int64, 2), true, nullptr},
        {MakeValue(ValueKind_Unset), false, "bool argument is unset"},
        {MakeValue(ValueKind_Null), false, "bool argument incorrect type 12"},
    });
}

TEST(RValueToPtr, EveryKind)
{
    RefDynamicArrayOfRValue someArray;
    // Text is read as hexadecimal with or without the 0x prefix, so "ff" is 255. Arrays, pointers
    // and int64 values give their payload unchanged, and int32 -1 is widened with its sign.
    ExpectConversions<int64_t>(RValueToPtr, {
        {MakeNumber(3.7), 3, nullptr},
        {MakeString("ff"), 255, nullptr},
        {MakeString("0x10"), 16, nullptr},
        {MakeValue(ValueKind_String), 0, nullptr},
        {MakePointerValue(ValueKind_Array, &someArray), reinterpret_cast<int64_t>(&someArray), nullptr},
        {MakePointerValue(ValueKind_Ptr, &pointee), reinterpret_cast<int64_t>(&pointee), nullptr},
        {MakeValue(ValueKind_Undefined), 0, "PTR argument is undefined"},
        {MakeInt32(-1), -1, nullptr},
        {MakeValue(ValueKind_Int64, -9), -9, nullptr},
        {MakeValue(ValueKind_Unset), 0, "PTR argument is unset"},
        {MakeValue(ValueKind_Null), 0, "PTR argument incorrect type 12"},
    });
}

TEST(RValueToReal, TakesANumbersPayloadAndConvertsTheRest)
{
    RValue number = MakeNumber(1.25), text = MakeString("4");
    EXPECT_EQ(RValueToReal(&number), 1.25);
    EXPECT_EQ(RValueToReal(&text), 4);
    // The number holds no reference, so only the text needs a release.
    RValueRelease(&text);
}
