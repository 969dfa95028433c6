/*
 * Checks the builtins that walk an array, most of them calling a function for the elements they
 * visit. The callbacks are C++ functions registered under test names, and F turns such a name into
 * the number that a script passes. Several callbacks append what they were given to Seen, so a
 * test can check the visiting order and where the walk stopped as well as the result. The last
 * test has the callback change the array under the walk, through the globals Walked and Mischief.
 * SetUp clears these globals before each test.
 */
#include "stdlib/arrays/array_test_support.h"

#include "core/builtins/builtin_function_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// What the callbacks saw: (element, position) pairs.
std::vector<std::pair<double, double>> Seen;
// The array variable a callback resizes, clears or replaces, as a script may.
RValue* Walked = nullptr;
int Mischief = 0;  // 1 grows the array, 2 empties it in place, 3 gives the variable another value

// Strictly greater, so 5 itself does not match. Recording the pair shows how far a search went.
void F_GreaterThanFive(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Seen.emplace_back(args[0].real, args[1].real);
    result = RValue_Real(args[0].real > 5 ? 1 : 0);
}

// Answers a real 1 or 0, not a bool, so the builtins must accept numbers as verdicts.
void F_Even(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(std::fmod(args[0].real, 2) == 0 ? 1 : 0);
}

void F_Small(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args) { result = RValue_Real(args[0].real < 3 ? 1 : 0); }

void F_Double(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Seen.emplace_back(args[0].real, args[1].real);
    result = RValue_Real(args[0].real * 2);
}

// For array_create_ext: one argument, the position.
void F_TwicePosition(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The second half of the pair is the argument count here, not a position: {2, 1} means
    // position 2 with one argument passed.
    Seen.emplace_back(args[0].real, argc);
    result = RValue_Real(args[0].real * 2);
}

// The first argument is the running total and the second the element. It is registered for three
// arguments and ignores the last.
void F_Sum(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args) { result = RValue_Real(args[0].real + args[1].real); }

// Passes every element, and changes the walked array on the way.
void F_Meddling(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Seen.emplace_back(args[0].real, args[1].real);
    const RValue number = RValue_Real(-1);
    // A store at index 1000 grows the array to 1001 elements, which can move its storage while the
    // walk is running.
    if (Mischief == 1) Array_SetValue(Walked, &number, nullptr, 1000);
    if (Mischief == 2) {  // as a resize to 0 does: the elements are released and the length drops
        for (int32_t i = 0; i < Walked->array->length; ++i) RValueFree(&Walked->array->elements[i]);
        Walked->array->length = 0;
    }
    // The variable lets go of the array here, so the walk depends on its own hold to keep the
    // elements alive.
    if (Mischief == 3) RValueSetString(Walked, "no longer an array");
    result = RValue_Real(1);
}

class ArrayWalksTest : public ArrayBuiltinTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because it prepares the collector and registers the maths
        // functions.
        ArrayBuiltinTest::SetUp();
        int32_t index;
        if (!Function_Find("test_greater_than_five", &index)) {
            Builtin_Register("test_greater_than_five", F_GreaterThanFive, 2);
            Builtin_Register("test_even", F_Even, 2);
            Builtin_Register("test_small", F_Small, 2);
            Builtin_Register("test_double", F_Double, 2);
            Builtin_Register("test_sum", F_Sum, 3);
            Builtin_Register("test_twice_position", F_TwicePosition, 1);
            Builtin_Register("test_meddling", F_Meddling, 2);
        }
        Seen.clear();
        Walked = nullptr;
        Mischief = 0;
    }

    static RValue F(const char* name)
    {
        int32_t index = -1;
        Function_Find(name, &index);
        return RValue_Real(index);
    }
};

}  // namespace

TEST_F(ArrayWalksTest, TheRangeRule)
{
    // A negative offset counts from the end, so -2 is position 3, and the length of 5 is cut to
    // the two elements left there. Offsets beyond either end move to the nearest element: 10
    // becomes position 4 and -10 position 0. A negative length walks down, so offset 4 with length
    // -3 visits 50, 40, 30.
    const RValue a = MakeNumbers({10, 20, 30, 40, 50});
    struct Case {
        double offset, length;
        Numbers expected;
    };
    const double nan = std::nan(""), inf = INFINITY;
    // Fractions are cut towards zero: 1.9 starts at position 1, a length of 2.5 visits two
    // elements, and -0.5 is position 0 rather than one counted from the end. A NaN offset is 0 and
    // a NaN length takes the whole array. Infinities are limited like other values that are too
    // large.
    const Case cases[] = {{-2, 5, {40, 50}}, {10, 5, {50}}, {-10, 5, {10, 20, 30, 40, 50}}, {4, -3, {50, 40, 30}},
                          {0, -2, {10}}, {1.9, 1, {20}}, {1, 2.5, {20, 30}}, {-0.5, 1, {10}}, {nan, 2, {10, 20}},
                          {nan, nan, {10, 20, 30, 40, 50}}, {inf, -inf, {50, 40, 30, 20, 10}}, {-inf, 1, {10}}};
    for (const Case& c : cases) {
        // array_reverse gives the visited elements in reverse visiting order.
        Numbers visited = Contents(Call("array_reverse", {a, N(c.offset), N(c.length)}));
        // Undoes the builtin's reversal, leaving the elements in the order they were visited.
        std::reverse(visited.begin(), visited.end());
        EXPECT_EQ(visited, c.expected) << c.offset << " " << c.length;
    }
}

TEST_F(ArrayWalksTest, PredicatesAndComparisons)
{
    // The search stops at the first match: 6 at position 1 answers, and 7 is not looked at, as
    // Seen shows.
    EXPECT_EQ(Call("array_find_index", {MakeNumbers({5, 6, 7}), F("test_greater_than_five")}).real, 1);
    EXPECT_EQ(Seen, (std::vector<std::pair<double, double>>{{5, 0}, {6, 1}}));
    EXPECT_EQ(Call("array_find_index", {MakeNumbers({}), F("test_greater_than_five")}).real, -1);
    // With no elements, array_all is true and array_any false, without a callback.
    EXPECT_TRUE(IsBool(Call("array_all", {MakeNumbers({}), F("test_even")}), true));
    EXPECT_TRUE(IsBool(Call("array_any", {MakeNumbers({}), F("test_even")}), false));
    EXPECT_TRUE(IsBool(Call("array_all", {MakeNumbers({2, 4, 5}), F("test_even")}), false));
    EXPECT_TRUE(IsBool(Call("array_any", {MakeNumbers({1, 4, 5}), F("test_even")}), true));
    EXPECT_TRUE(IsBool(Call("array_contains", {MakeNumbers({1, 2}), N(2.000001)}), true));
    EXPECT_EQ(Call("array_get_index", {MakeNumbers({1, 2, 3}), N(3)}).real, 2);
    // One shared value, the 3, is enough without the third argument. With it set to 1, the missing
    // 9 makes the answer false.
    EXPECT_TRUE(IsBool(Call("array_contains_ext", {MakeNumbers({1, 2, 3}), MakeNumbers({3, 9})}), true));
    EXPECT_TRUE(IsBool(Call("array_contains_ext", {MakeNumbers({1, 2, 3}), MakeNumbers({3, 9}), N(1)}), false));
    EXPECT_TRUE(IsBool(Call("array_contains_ext", {MakeNumbers({1}), MakeNumbers({})}), true));
    EXPECT_TRUE(IsBool(Call("array_contains_ext", {MakeNumbers({1, 1}), MakeNumbers({1, 2}), N(1)}), true));
}

TEST_F(ArrayWalksTest, CreateExtCallsItsFunctionFromTheLastPositionDown)
{
    // The function runs for positions 2, 1, 0, yet each result is stored at its own position, so
    // the array reads upwards.
    EXPECT_EQ(Contents(Call("array_create_ext", {N(3), F("test_twice_position")})), (Numbers{0, 2, 4}));
    EXPECT_EQ(Seen, (std::vector<std::pair<double, double>>{{2, 1}, {1, 1}, {0, 1}}));
    EXPECT_EQ(Contents(Call("array_create_ext", {N(0), F("test_twice_position")})), Numbers{});
}

TEST_F(ArrayWalksTest, MapsFiltersReductionsAndReversals)
{
    EXPECT_EQ(Contents(Call("array_map", {MakeNumbers({1, 2}), F("test_double")})), (Numbers{2, 4}));
    EXPECT_EQ(Seen, (std::vector<std::pair<double, double>>{{1, 0}, {2, 1}}));
    const RValue mapped = MakeNumbers({1, 2, 3});
    // Starts at position 1 and answers the number of elements mapped, 2. Position 0 keeps its 1.
    EXPECT_EQ(Call("array_map_ext", {mapped, F("test_double"), N(1)}).real, 2);
    EXPECT_EQ(Contents(mapped), (Numbers{1, 4, 6}));
    const RValue filtered = MakeNumbers({1, 2, 3, 4});
    // Answers how many elements passed and moves them to the front. The length stays 4, so
    // positions 2 and 3 still hold the old 3 and 4.
    EXPECT_EQ(Call("array_filter_ext", {filtered, F("test_even")}).real, 2);
    EXPECT_EQ(Contents(filtered), (Numbers{2, 4, 3, 4}));
    EXPECT_EQ(Contents(Call("array_filter", {MakeNumbers({1, 2, 3, 4}), F("test_even")})), (Numbers{2, 4}));
    // Stops at the 5, so the last 1 is left out although it would pass.
    EXPECT_EQ(Contents(Call("array_copy_while", {MakeNumbers({1, 2, 5, 1}), F("test_small")})), (Numbers{1, 2}));
    // Without a starting value the first element serves as one: 1 + 2 + 3 is 6. With 10 it is 16.
    // An empty array answers undefined even when a starting value is given.
    EXPECT_EQ(Call("array_reduce", {MakeNumbers({1, 2, 3}), F("test_sum")}).real, 6);
    EXPECT_EQ(Call("array_reduce", {MakeNumbers({1, 2, 3}), F("test_sum"), N(10)}).real, 16);
    EXPECT_EQ(RValueKind(&(const RValue&)Call("array_reduce", {MakeNumbers({}), F("test_sum"), N(10)})), ValueKind_Undefined);
    EXPECT_EQ(Contents(Call("array_reverse", {MakeNumbers({1, 2, 3, 4}), N(1), N(2)})), (Numbers{3, 2}));
    const RValue reversed = MakeNumbers({1, 2, 3, 4, 5});
    EXPECT_EQ(Call("array_reverse_ext", {reversed}).real, 5);
    EXPECT_EQ(Contents(reversed), (Numbers{5, 4, 3, 2, 1}));
}

// A callback that grows, empties or replaces the walked array: the walk holds the array, reads
// each element afresh and stops where the array ends; asan watches every step.
TEST_F(ArrayWalksTest, CallbacksThatChangeTheWalkedArray)
{
    for (int mischief : {1, 2, 3}) {
        for (const char* walk : {"array_foreach", "array_map", "array_map_ext", "array_filter", "array_filter_ext",
                                 "array_all", "array_copy_while", "array_reduce"}) {
            RValue variable = MakeNumbers({1, 2, 3, 4});
            // Takes the array off the fixture's list, so that variable alone owns it. The callback
            // may replace what variable holds, and the copy on the list would then be released a
            // second time.
            held_.pop_back();
            Walked = &variable;
            Mischief = mischief;
            Seen.clear();
            RValue borrowed = variable;  // the builtin's argument is a bytewise copy of the variable
            Call(walk, {borrowed, F("test_meddling")});
            // array_reduce gets no starting value here, so the first element becomes the total and
            // three callbacks remain for four elements.
            const size_t whole = std::string(walk) == "array_reduce" ? 3u : 4u;
            // Emptying sets the length to 0 during the first callback, so there can be no second
            // one. Growing or replacing leaves the count as it was: the walk visits the four
            // elements it began with.
            if (mischief == 2) {
                EXPECT_LE(Seen.size(), 1u) << walk << " stops where the array now ends";
            } else {
                EXPECT_EQ(Seen.size(), whole) << walk << " walks the array it holds";
            }
            // Releases whatever the variable holds at this point, which is a string after mischief
            // 3.
            RValueFree(&variable);
        }
    }
}
