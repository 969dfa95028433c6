/*
 * Calls the array built-ins by their script names and checks the returned values, including what
 * they give for arguments that are no arrays, for empty arrays and for sizes or indices out of
 * range. Arguments are built with Make and N, and results are read as numbers, by kind or through
 * Contents. The last test also links arrays into themselves and has to undo that by hand.
 */
#include "stdlib/arrays/array_test_support.h"

#include "stdlib/arrays/array_compare.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ArrayBuiltinsTest = ArrayBuiltinTest;

}  // namespace

TEST_F(ArrayBuiltinsTest, LengthsAndEnds)
{
    const RValue rows = Make({Make({N(1), N(2)}), N(3)});
    // The cast binds the temporary result to a const reference so that its address can be taken;
    // it lives until the end of the statement.
    EXPECT_EQ(RValueKind(&(const RValue&)Call("array_length", {N(5)})), ValueKind_Undefined);
    EXPECT_EQ(Call("array_length", {rows}).real, 2);
    EXPECT_EQ(Call("array_height_2d", {N(5)}).real, 0);
    EXPECT_EQ(Call("array_length_2d", {rows, N(0)}).real, 2);
    // Row 1 is the number 3, not an array, so its length is 0, the same as for the index -1.
    EXPECT_EQ(Call("array_length_2d", {rows, N(1)}).real, 0);
    EXPECT_EQ(Call("array_length_2d", {rows, N(-1)}).real, 0);
    EXPECT_EQ(Call("array_last", {rows}).real, 3);
    EXPECT_EQ(RValueKind(&(const RValue&)Call("array_first", {Make({})})), ValueKind_Undefined);
    // The payload is not null, so the kind has to be checked before the value is followed as an
    // array.
    const RValue pointer{.i64 = 1234, .flags = 0, .kind = ValueKind_Ptr};
    EXPECT_EQ(RValueKind(&(const RValue&)Call("array_length", {pointer})), ValueKind_Undefined) << "ptr(1234) is no array";
}

TEST_F(ArrayBuiltinsTest, CreateAndConcat)
{
    EXPECT_EQ(Contents(Call("array_create", {N(3)})), (Numbers{0, 0, 0}));
    EXPECT_EQ(Contents(Call("array_create", {N(2), N(7)})), (Numbers{7, 7}));
    for (double size : {0.0, -2.0}) EXPECT_EQ(Contents(Call("array_create", {N(size), N(5)})), Numbers{});
    const RValue empty = Call("array_create", {});
    EXPECT_EQ(RValueKind(&empty), ValueKind_Array);
    EXPECT_EQ(Contents(empty), Numbers{});
    EXPECT_EQ(Contents(Call("array_concat", {Make({N(1)}), Make({N(2), N(3)}), Make({N(4)})})), (Numbers{1, 2, 3, 4}));
    ErrorsShown shown;
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("array_concat", {Make({N(1)})}); }),
                           "array_concat :: needs at least 2 arguments to operate on"));
}

TEST_F(ArrayBuiltinsTest, EqualsComparesNestedArraysAndStopsAtSelfContainingOnes)
{
    EXPECT_TRUE(IsBool(Call("array_equals", {Make({N(1), Make({N(2)})}), Make({N(1), Make({N(2)})})}), true));
    EXPECT_TRUE(IsBool(Call("array_equals", {Make({N(1)}), Make({N(1), N(0)})}), false));
    EXPECT_TRUE(IsBool(Call("array_equals", {Make({N(1)}), N(1)}), false));
    EXPECT_TRUE(IsBool(Call("array_equals", {Make({N(1)}), Make({N(1.000001)})}), true)) << "under the maths epsilon";

    RValue self = Make({N(0)});
    RefDynamicArrayOfRValue* cycle = self.array;
    RValueAssign(&cycle->elements[0], &self);  // a[0] = a
    // A second cycle of the same shape gives the comparison two distinct arrays that never run out
    // of levels.
    RValue other = Make({N(0)});
    RValueAssign(&other.array->elements[0], &other);
    EXPECT_TRUE(IsBool(Call("array_equals", {self, other}), false)) << "past the nesting limit: not equal";
    // Even an array compared with itself comes out unequal here.
    EXPECT_NE(Array_Compare(cycle, cycle), 0);
    cycle->elements[0].kind = ValueKind_Number;  // breaks the cycle without a release
    other.array->elements[0].kind = ValueKind_Number;
    // Changing the kind released nothing, so the reference each array held to itself is dropped
    // here.
    cycle->DecRef();
    other.array->DecRef();
}
