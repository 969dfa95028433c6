/*
 * Runs the element read and write builtins by name on small arrays and checks what they answer,
 * what they leave in the array and which error text they print. The arrays come from the fixture's
 * Make and MakeNumbers and are shared by the RValue copies handed to Call, so a store made by a
 * builtin shows in the test's own variable. The message tests run tables of bad calls and then
 * confirm the array kept its contents. The remaining tests settle which values do not pass as an
 * array and how an owner number becomes the owner of new arrays.
 */
#include "stdlib/arrays/array_test_support.h"

#include "core/arrays/array_owner_tokens.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ArrayElementBuiltinsTest = ArrayBuiltinTest;

// A reference to a variable as the runtime makes one.
RValue ReferenceTo(RValue* variable)
{
    // The flag is what makes this a reference. A value of the same pointer kind with no flags is
    // refused as an array in ScriptPointersAreNotArrays.
    return RValue{.ptr = variable, .flags = ValueFlag_RuntimeReference, .kind = ValueKind_Ptr};
}

}  // namespace

TEST_F(ArrayElementBuiltinsTest, OneDimensionalReadsAndWrites)
{
    RValue array = MakeNumbers({1, 2, 3});
    EXPECT_EQ(Call("array_get", {array, N(1)}).real, 2);
    // Index 4 on a length of 3 makes the length 5, and the skipped position 3 reads as 0.
    Call("array_set", {array, N(4), N(9)});
    EXPECT_EQ(Contents(array), (Numbers{1, 2, 3, 0, 9})) << "the array grows in place";
    // Both calls answer 7 for different reasons: the pre form answers the value it has just
    // stored, the post form the value it replaced, which is the 7 stored here.
    EXPECT_EQ(Call("array_set_pre", {array, N(0), N(7)}).real, 7);
    EXPECT_EQ(Call("array_set_post", {array, N(0), N(8)}).real, 7);
    EXPECT_EQ(Contents(array), (Numbers{8, 2, 3, 0, 9}));
}

TEST_F(ArrayElementBuiltinsTest, OneDimensionalMessages)
{
    const RValue array = MakeNumbers({1, 2, 3});
    // Has the array kind but no array behind it, a case array_get answers with its argument-count
    // message rather than with "not an array".
    const RValue noArray{.array = nullptr, .flags = 0, .kind = ValueKind_Array};
    // array_set grows the array for an index past the end, so its range row uses a negative index.
    // array_set_post refuses index 3 on a length of 3 instead of growing.
    const struct {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* message;
    } cases[] = {
        {"array_get", {array, N(10)}, "array_get :: Index [10] out of range [3]"},
        {"array_get", {N(5), N(0)}, "array_get :: argument 0 is not an array 0(00000000)"},
        {"array_get", {noArray, N(0)}, "array_get :: takes 2 arguments"},
        {"array_set", {array, N(0)}, "array_set :: takes 3 arguments"},
        {"array_set", {N(5), N(0), N(1)}, "array_set :: argument 0 is not an array"},
        {"array_set", {array, N(-1), N(1)}, "array_set :: variable Index [-1] out of range [3]"},
        {"array_set_pre", {array, N(-2), N(1)}, "array_set_pre :: variable Index [-2] out of range [3]"},
        {"array_set_post", {array, N(3), N(1)}, "array_set_post :: variable Index [3] out of range [3]"},
    };
    for (const auto& c : cases) {
        ErrorsShown shown;
        EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call(c.builtin, c.arguments); }), c.message)) << c.message;
    }
    EXPECT_EQ(Contents(array), (Numbers{1, 2, 3})) << "a refused store changes nothing";
}

TEST_F(ArrayElementBuiltinsTest, TwoDimensionalAccessThroughRowsAndReferences)
{
    // The rows start as {1, 2} and {3, 4}. Each of the four stores below hits a different cell, so
    // the final contents show that none landed in a neighbour's place.
    RValue rows = Make({MakeNumbers({1, 2}), MakeNumbers({3, 4})});
    EXPECT_EQ(Call("array_get_2D", {rows, N(1), N(0)}).real, 3);
    Call("array_set_2D", {rows, N(0), N(1), N(20)});
    EXPECT_EQ(Call("array_set_2D_pre", {rows, N(1), N(1), N(40)}).real, 40);
    EXPECT_EQ(Call("array_set_2D_post", {rows, N(1), N(0), N(30)}).real, 3);
    // A second variable holding the same outer array. The store through a reference to it lands in
    // the shared first row, so the 10 is visible through rows too.
    RValue variable = rows;
    EXPECT_EQ(Call("array_set_2D_post", {ReferenceTo(&variable), N(0), N(0), N(10)}).real, 1);
    EXPECT_EQ(Contents(rows.array->elements[0]), (Numbers{10, 20}));
    EXPECT_EQ(Contents(rows.array->elements[1]), (Numbers{30, 40}));
}

TEST_F(ArrayElementBuiltinsTest, TwoDimensionalMessagesLeaveElementsAlone)
{
    // Entry 1 is a number, so a row index of 1 is in range and still fails as "not an array". Row
    // 0 has one element, which gives the [1] in its range messages, while a bad row index reports
    // the outer length, [2].
    const RValue rows = Make({MakeNumbers({1}), N(5)});
    // The expected texts mix 2D and 2d, even among the messages of array_get_2D alone, so a row's
    // spelling can't be derived from the builtin's name.
    const struct {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* message;
    } cases[] = {
        {"array_get_2D", {rows, N(0)}, "array_get_2D :: takes 3 arguments"},
        {"array_get_2D", {N(1), N(0), N(0)}, "array_get_2D :: argument 0 is not an array"},
        {"array_get_2D", {rows, N(1), N(0)}, "array_get_2D :: first referenced entry is not an array"},
        {"array_get_2D", {rows, N(0), N(4)}, "array_get_2d :: variable Index [4] out of range [1]"},
        {"array_set_2D", {rows, N(0), N(0)}, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D", {rows, N(1), N(0), N(9)}, "array_set_2D :: first referenced entry is not an array"},
        {"array_set_2D", {rows, N(0), N(-1), N(9)}, "array_set_2d :: variable Index [-1] out of range [1]"},
        {"array_set_2D_pre", {N(1), N(0), N(0), N(9)}, "array_set_2d_pre :: argument 0 is not an array"},
        {"array_set_2D_post", {rows, N(7), N(0), N(9)}, "array_set_2d_post :: variable Index [7] out of range [2]"},
    };
    for (const auto& c : cases) {
        ErrorsShown shown;
        EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call(c.builtin, c.arguments); }), c.message)) << c.message;
    }
    EXPECT_EQ(rows.array->elements[1].real, 5) << "a row that is no array is never replaced by one";
}

// A pointer that a script number became is no reference: no builtin writes through it.
TEST_F(ArrayElementBuiltinsTest, ScriptPointersAreNotArrays)
{
    const RValue pointer{.i64 = 1234, .flags = 0, .kind = ValueKind_Ptr};
    // The same five arguments go to each builtin, however many it uses, because the report
    // expected is the one about argument 0.
    for (const char* builtin : {"array_set", "array_set_post", "array_push", "array_insert", "array_resize",
                                "array_pop", "array_delete", "array_copy", "array_set_2D"}) {
        ErrorsShown shown;
        EXPECT_TRUE(Mentions(ErrorsOf([&] { Call(builtin, {pointer, N(0), N(1), N(0), N(1)}); }),
                             "argument 0 is not an array"))
            << builtin;
    }
}

// The element address a reference-mode read hands a script would dangle once the array grows, so
// no builtin takes it for a reference.
TEST_F(ArrayElementBuiltinsTest, AReferenceReadGivesScriptsAPlainPointer)
{
    RValue rows = Make({MakeNumbers({1})});
    // The third argument, true, asks for the element's address instead of its value.
    const RValue element = Call("array_get", {rows, N(0), RValue{.real = 1, .flags = 0, .kind = ValueKind_Bool}});
    ASSERT_EQ(RValueKind(&element), ValueKind_Ptr);
    // Growing from 1 element to 1000 can move the storage, so the address in element may be stale
    // from here on. The push below has to refuse it without following it.
    Call("array_resize", {rows, N(1000)});
    ErrorsShown shown;
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("array_push", {element, N(5)}); }), "array_push :: argument 0 is not an array"));
}

TEST_F(ArrayElementBuiltinsTest, OwnerNumbersNameTokensNotAddresses)
{
    // The current owner is global state that outlives the test, so it is put back at the end.
    // Otherwise arrays made later would carry this test's token.
    KWObjectBase* const saved = CurrentArrayOwner;
    Call("@@array_set_owner@@", {N(1234)});
    KWObjectBase* const token = CurrentArrayOwner;
    ASSERT_NE(token, nullptr);
    EXPECT_NE(reinterpret_cast<intptr_t>(token), 1234);
    // Zero clears the owner rather than getting a token of its own. The next call then shows that
    // the token for 1234 survives being unset.
    Call("@@array_set_owner@@", {N(0)});
    EXPECT_EQ(CurrentArrayOwner, nullptr);
    Call("@@array_set_owner@@", {N(1234)});
    EXPECT_EQ(CurrentArrayOwner, token) << "one number, one owner";
    // A new array takes the owner that is current when it is created.
    const RValue array = Call("array_create", {N(1)});
    EXPECT_TRUE(array.array->OwnedBy(token));
    CurrentArrayOwner = saved;
}
