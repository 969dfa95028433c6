// The arrays builtins return: made from reals or from reals and texts, appended to, and measured.
#include "core/arrays/array_results.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ArrayResults, CreateArrayHoldsItsRealsAndZeroGivesAnEmptyArray)
{
    RValue empty = MakeValue(ValueKind_Undefined);
    CreateArray(&empty, 0);
    EXPECT_EQ(RValueKind(&empty), uint32_t(ValueKind_Array));
    EXPECT_EQ(ArrayValueLength(&empty), 0);

    RValue reals = MakeValue(ValueKind_Undefined);
    CreateArray(&reals, 3, 1.5, 2.0, -3.0);
    ASSERT_EQ(ArrayValueLength(&reals), 3);
    const double expected[] = {1.5, 2.0, -3.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RValueKind(&reals.array->elements[i]), uint32_t(ValueKind_Number));
        EXPECT_EQ(reals.array->elements[i].real, expected[i]);
    }
    RValueRelease(&empty);
    RValueRelease(&reals);
}

TEST(ArrayResults, MixedArrayTakesTheTextWhereOneIsGiven)
{
    RValue mixed = MakeValue(ValueKind_Undefined);
    // After the count of 2 come pairs of a real and a text. The pair (7.0, null) has no text and
    // gives the number 7, while (0.0, "frame") gives the text and its 0.0 is ignored.
    CreateMixedArray(&mixed, 2, 7.0, static_cast<const char*>(nullptr), 0.0, "frame");
    ASSERT_EQ(ArrayValueLength(&mixed), 2);
    EXPECT_EQ(RValueKind(&mixed.array->elements[0]), uint32_t(ValueKind_Number));
    EXPECT_EQ(mixed.array->elements[0].real, 7.0);
    ASSERT_EQ(RValueKind(&mixed.array->elements[1]), uint32_t(ValueKind_String));
    EXPECT_EQ(std::string(RValueStringText(&mixed.array->elements[1])), "frame");
    // One reference means the element alone holds the text, so releasing the array is all the
    // clean-up it needs.
    EXPECT_EQ(CountOf(mixed.array->elements[1]), 1);
    RValueRelease(&mixed);
}

TEST(ArrayResults, LengthIsMinusOneForAnythingButAnArray)
{
    RValue number = MakeNumber(4);
    RValue text = MakeString("abc");
    // An empty array measures 0, so -1 keeps "not an array" apart from "no elements".
    EXPECT_EQ(ArrayValueLength(&number), -1);
    EXPECT_EQ(ArrayValueLength(&text), -1);
    RValueRelease(&text);
}

TEST(ArrayResults, AppendKeepsTheKindOfAReferenceAndIgnoresANonArray)
{
    RValue array = MakeValue(ValueKind_Undefined);
    CreateArray(&array, 1, 3.0);
    // The shift binds before the or, so this packs 1 into the high 32 bits and 100001 into the low
    // ones. The append must carry both halves, which comparing i64 checks.
    const RValue reference = MakeValue(ValueKind_Ref, int64_t(1) << 32 | 100001);
    ArrayAppend(&array, &reference);
    ASSERT_EQ(ArrayValueLength(&array), 2);
    EXPECT_EQ(RValueKind(&array.array->elements[1]), uint32_t(ValueKind_Ref));
    EXPECT_EQ(array.array->elements[1].i64, reference.i64);

    RValue number = MakeNumber(1);
    // Appending to a number leaves the cell a number; it is not turned into an array to make room
    // for the element.
    ArrayAppend(&number, &reference);
    EXPECT_EQ(RValueKind(&number), uint32_t(ValueKind_Number));
    RValueRelease(&array);
}

}  // namespace
