/*
 * Runs the builtins that change an array's length or copy elements into it, and compares the
 * contents afterwards. Arguments are copies that share the array with the test's variable, so the
 * variable is read back after the call to see the change. Separate tests cover what array_pop
 * answers, how array_copy treats positions outside its source or a source that is also the
 * destination, and calls that must be refused with the array intact.
 */
#include "stdlib/arrays/array_test_support.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ArrayReshapeBuiltinsTest = ArrayBuiltinTest;

}  // namespace

TEST_F(ArrayReshapeBuiltinsTest, ChangesInPlace)
{
    // Inserting at 5 into {1, 2} first fills positions 2 to 4 with 0. A delete count of 10 is cut
    // to what is left after index 1. Deleting at 3 from a length of 3 removes nothing and is no
    // error, whereas index 4 is reported in Messages below. A resize to -1 empties the array.
    const struct {
        const char* builtin;
        Numbers before;
        Numbers arguments;  // after the array
        Numbers after;
    } cases[] = {
        {"array_push", {1}, {2, 3, 4}, {1, 2, 3, 4}},
        {"array_insert", {1, 2}, {5, 8, 9}, {1, 2, 0, 0, 0, 8, 9}},
        {"array_insert", {1, 2, 3}, {1, 8, 9}, {1, 8, 9, 2, 3}},
        {"array_delete", {1, 2, 3}, {1, 10}, {1}},
        {"array_delete", {1, 2, 3, 4}, {1, 2}, {1, 4}},
        {"array_delete", {1, 2, 3}, {3, 1}, {1, 2, 3}},
        {"array_resize", {1, 2, 3}, {5}, {1, 2, 3, 0, 0}},
        {"array_resize", {1, 2, 3}, {-1}, {}},
        {"array_pop", {4}, {}, {}},
    };
    for (const auto& c : cases) {
        RValue array = MakeNumbers(c.before);
        std::vector<RValue> arguments{array};
        for (double number : c.arguments) arguments.push_back(N(number));
        Call(c.builtin, arguments);
        EXPECT_EQ(Contents(array), c.after) << c.builtin;
    }
}

TEST_F(ArrayReshapeBuiltinsTest, PopAnswersTheLastElement)
{
    // Call returns a temporary, and the cast to a const reference lets its address be taken. It
    // lives until the full expression ends, which is long enough for RValueKind.
    EXPECT_EQ(RValueKind(&(const RValue&)Call("array_pop", {Make({})})), ValueKind_Undefined);
    const RValue text = Call("string", {N(7)});
    RValue array = Make({N(1), text});
    const RValue popped = Call("array_pop", {array});
    EXPECT_EQ(RValueKind(&popped), ValueKind_String) << "the popped text outlives its element";
    EXPECT_EQ(Contents(array), Numbers{1});
}

TEST_F(ArrayReshapeBuiltinsTest, CopyWalksOnlyTheSource)
{
    RValue destination = MakeNumbers({1, 2});
    const RValue source = MakeNumbers({7, 8, 9});
    // The source has two elements from position 1 on, so the count of 5 copies just 8 and 9.
    // Position 2 of the destination did not exist and is filled with 0.
    Call("array_copy", {destination, N(3), source, N(1), N(5)});
    EXPECT_EQ(Contents(destination), (Numbers{1, 2, 0, 8, 9}));
    // The skipped position -1 still uses up one count and one destination place: position 0 keeps
    // its 1, and the 7 from source position 0 lands at position 1.
    Call("array_copy", {destination, N(0), source, N(-1), N(2)});
    EXPECT_EQ(Contents(destination), (Numbers{1, 7, 0, 8, 9})) << "positions before the source are skipped";
    Call("array_copy", {destination, N(0), destination, N(3), N(2147483647)});
    EXPECT_EQ(Contents(destination), (Numbers{8, 9, 0, 8, 9})) << "a huge count costs only the source's length";
    // The ranges overlap by one place. Copying upwards would overwrite position 1 before it was
    // read and spread the first 8 over the rest.
    Call("array_copy", {destination, N(1), destination, N(0), N(5)});
    EXPECT_EQ(Contents(destination), (Numbers{8, 8, 9, 0, 8, 9})) << "into itself, from the last element down";
}

TEST_F(ArrayReshapeBuiltinsTest, Messages)
{
    const RValue array = MakeNumbers({1, 2, 3});
    const struct {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* message;
    } cases[] = {
        {"array_insert", {array, N(-1), N(5)}, "array_insert :: base index cannot be negative"},
        {"array_delete", {array, N(-1), N(1)}, "array_delete :: base index cannot be negative"},
        {"array_delete", {array, N(0), N(-1)}, "array_delete :: count delete cannot be negative"},
        {"array_delete", {array, N(4), N(1)}, "array_delete :: index is not within the array bounds"},
        {"array_push", {N(3), N(1)}, "array_push :: argument 0 is not an array"},
    };
    for (const auto& c : cases) {
        ErrorsShown shown;
        EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call(c.builtin, c.arguments); }), c.message)) << c.message;
    }
    EXPECT_EQ(Contents(array), (Numbers{1, 2, 3}));
}

TEST_F(ArrayReshapeBuiltinsTest, LengthsPastTheLimitAreRefused)
{
    RValue array = MakeNumbers({1});
    ErrorsShown shown;
    AllocationFailuresReported reported;
    // Two values inserted at 2147483647 would need a length of 2147483649, more than a 32-bit
    // signed length can hold.
    const std::string printed = ErrorsOf([&] { Call("array_insert", {array, N(2147483647), N(1), N(2)}); });
    EXPECT_TRUE(Mentions(printed, "ERROR!!!")) << printed;
    EXPECT_EQ(Contents(array), Numbers{1});
}
