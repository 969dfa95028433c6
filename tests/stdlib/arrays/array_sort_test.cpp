/*
 * Sorts arrays through the array_sort builtin with its two built-in orders and with C++
 * comparators registered as script functions. SetUp registers the comparators once, Comparator
 * turns a name into the number a script would pass, and Sort makes the call. Some comparators
 * misbehave on purpose: they answer at random, change the array being sorted or raise an error.
 * They work through the globals Sorted and Comparisons, which SetUp resets. This fixture keeps no
 * list of arrays, so a test frees what it gets from Numbers.
 */
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_function_table.h"
#include "core/gc/collector_test_support.h"
#include "core/methods/method_call.h"
#include "core/runtime/random.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/maths/maths_module.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The array variable a comparator reaches, as a script reaches the array it sorts.
RValue* Sorted = nullptr;
// Counts comparator calls, which also lets F_Pushing and F_Throwing act on a chosen call.
int Comparisons = 0;

// The sign of the answer gives the order: for 1 and 3 it is -2, so 1 goes first.
void F_Difference(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    ++Comparisons;
    result = RValue_Real(args[0].real - args[1].real);
}

// For the elements 3, 1 and 2 the answers stay within 0.2 of zero, and the sort takes such
// fractions as equal.
void F_TenthOfDifference(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real((args[0].real - args[1].real) / 10);
}

// Ignores its arguments, so the same pair can compare differently each time it is asked about.
void F_RandomAnswer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(double(Random_IntBelow(3)) - 1);
}

// Pushes into the sorted array and replaces the variable's array on the way.
void F_Pushing(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const RValue pushed = RValue_Real(99);
    Array_SetValue(Sorted, &pushed, nullptr, Sorted->array->length);
    // The count goes up after the push, so the fifth 99 still reaches the old array. Pushes from
    // the sixth call on go to the new one.
    if (++Comparisons == 5) Array_MakeEmpty(Sorted);
    result = RValue_Real(args[0].real - args[1].real);
}

// The first three calls answer "equal", so the error comes when the sort is already under way.
void F_Throwing(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    if (++Comparisons == 4) ScriptError("comparison failed");
    result = RValue_Real(0);
}

class ArraySortTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        int32_t index;
        // Registered functions outlast a test, so one known name is looked up first to avoid
        // registering the module again.
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
        if (!Function_Find("test_difference", &index)) {
            Builtin_Register("test_difference", F_Difference, 2);
            Builtin_Register("test_tenth_of_difference", F_TenthOfDifference, 2);
            Builtin_Register("test_random_answer", F_RandomAnswer, 2);
            Builtin_Register("test_pushing", F_Pushing, 2);
            Builtin_Register("test_throwing", F_Throwing, 2);
        }
        Comparisons = 0;
        Sorted = nullptr;
    }

    // A method value wrapping the test comparator, as a script passes a function.
    static RValue Comparator(const char* name)
    {
        // Stays -1 if the name is not registered.
        int32_t index = -1;
        Function_Find(name, &index);
        return RValue_Real(index);
    }

    // The caller owns the array returned and must release it with RValueFree.
    static RValue Numbers(std::vector<double> numbers)
    {
        RValue array{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Array_MakeEmpty(&array);
        for (size_t i = 0; i < numbers.size(); ++i) {
            const RValue number = RValue_Real(numbers[i]);
            Array_SetValue(&array, &number, nullptr, int32_t(i));
        }
        return array;
    }

    static std::vector<double> Contents(const RValue& array)
    {
        std::vector<double> numbers;
        for (int32_t i = 0; i < array.array->length; ++i) numbers.push_back(array.array->elements[i].real);
        return numbers;
    }

    // Passes the caller's own RValue rather than a copy, and the sort changes the array in place,
    // so the builtin's result is not looked at.
    static void Sort(RValue* array, RValue order)
    {
        int32_t index = -1;
        Function_Find("array_sort", &index);
        RValue* arguments[] = {array, &order};
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, 2, index, arguments);
    }
};

using Numbers_ = std::vector<double>;
// As the second argument of array_sort, true sorts upwards and false downwards.
const RValue True{.real = 1, .flags = 0, .kind = ValueKind_Bool};
const RValue False{.real = 0, .flags = 0, .kind = ValueKind_Bool};

}  // namespace

TEST_F(ArraySortTest, BuiltInOrdersAndAScriptOrder)
{
    RValue array = Numbers({3, 1, 2});
    Sort(&array, True);
    EXPECT_EQ(Contents(array), (Numbers_{1, 2, 3}));
    Sort(&array, False);
    EXPECT_EQ(Contents(array), (Numbers_{3, 2, 1}));
    Sort(&array, Comparator("test_difference"));
    EXPECT_EQ(Contents(array), (Numbers_{1, 2, 3}));
    RValue equal = Numbers({3, 1, 2});
    Sort(&equal, Comparator("test_tenth_of_difference"));
    EXPECT_EQ(Contents(equal), (Numbers_{3, 1, 2})) << "every pair counts as equal and the merge keeps the order";
    RValue one = Numbers({5});
    Comparisons = 0;
    Sort(&one, Comparator("test_difference"));
    EXPECT_EQ(Comparisons, 0) << "one element calls no function";
    for (RValue* value : {&array, &equal, &one}) RValueFree(value);
}

// Neither a random comparator nor the epsilon's non-transitive equality may take the sort outside
// the array; the result is a permutation of the elements.
TEST_F(ArraySortTest, InconsistentOrdersKeepAPermutation)
{
    std::vector<double> numbers;
    // The fraction of i * 7.3 is close to a whole number of tenths, so the values lie about
    // 0.000004 apart and below 0.00004. For i = 1 it is 0.3, giving 0.000012.
    for (int i = 0; i < 2600; ++i) numbers.push_back(std::fmod(i * 7.3, 1.0) * 0.00004);
    for (RValue order : {True, Comparator("test_random_answer")}) {
        RValue array = Numbers(numbers);
        Sort(&array, order);
        // Both sides are put in exact order before comparing, so the test fails for a lost,
        // repeated or altered element but not for the order the sort chose.
        std::vector<double> sorted = Contents(array);
        std::sort(sorted.begin(), sorted.end());
        std::vector<double> expected = numbers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        RValueFree(&array);
    }
}

TEST_F(ArraySortTest, AComparatorThatGrowsAndReplacesTheArrayTouchesNoFreedStorage)
{
    RValue array = Numbers({5, 4, 3, 2, 1, 0});
    RValue* arrayBefore = &array;
    RefDynamicArrayOfRValue* original = array.array;
    // The extra reference keeps the first array alive after the comparator replaces it in the
    // variable, so it can be inspected below. It is given back with DecRef.
    original->IncRef();
    Sorted = &array;
    RValue borrowed = array;  // the builtin's argument is a bytewise copy of the variable
    Sort(&borrowed, Comparator("test_pushing"));
    EXPECT_NE(arrayBefore->array, original) << "the variable now holds the comparator's new array";
    // An assertion rather than an expectation, since the loop below reads six elements of this
    // array.
    ASSERT_EQ(original->length, 6 + 5) << "five pushes reached the first array";
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(original->elements[i].real, 5 - i) << "a grown array is not written back";
    original->DecRef();
    // Releases the comparator's new array, which is what the variable holds by now.
    RValueFree(&array);
}

TEST_F(ArraySortTest, AThrowingComparatorLeavesTheArrayAsItWas)
{
    RValue array = Numbers({4, 3, 2, 1});
    // Makes ScriptError throw, so the error leaves the sort through its C++ frames. The flag is
    // global and is cleared again right after the call.
    ScriptErrors.throwing = true;
    EXPECT_ANY_THROW(Sort(&array, Comparator("test_throwing")));
    ScriptErrors.throwing = false;
    // The order is unchanged because the sort had written nothing back when the fourth comparison
    // failed.
    EXPECT_EQ(Contents(array), (Numbers_{4, 3, 2, 1}));
    RValueFree(&array);
}

TEST_F(ArraySortTest, APointerIsNotAnArray)
{
    ErrorsShown shown;
    RValue pointer{.i64 = 1234, .flags = 0, .kind = ValueKind_Ptr};
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Sort(&pointer, True); }), "argument 0 is not an array"));
}
