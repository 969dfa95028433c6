// A script's [] holds no element storage; every builtin that takes an array takes it as an array
// of no elements, without a report.
#include "stdlib/arrays/array_test_support.h"

#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Adds the one value these tests are about, an array that has been created but has had no element
// stored.
class EmptyArrayArguments : public ArrayBuiltinTest {
protected:
    RValue Empty()
    {
        // With no elements to store, Make stops after Array_MakeEmpty, and the fixture still
        // releases the array at the end.
        RValue empty = Make({});
        EXPECT_EQ(empty.array->elements, nullptr) << "made as a script's [] is made";
        return empty;
    }
};

// What a call with [] must answer: a number, an empty array, a text, or undefined.
struct EmptyArrayCase {
    // One row describes one call. The arguments are built as before, then the empty arrays, then
    // rest, and answered judges the result, while expected is just the wording for a failure.
    const char* builtin;
    std::vector<RValue> before;
    int emptyArguments;  // [] this many times between `before` and `rest`
    std::vector<RValue> rest;
    std::function<bool(const RValue&)> answered;
    const char* expected;
};

// Converts before comparing, so a builtin that answers true passes as 1 and one that answers false
// as 0.
bool IsNumber(const RValue& value, double number) { return RValueToReal(&value) == number; }
// The kind is checked first, since the array member means something only when the value is an
// array.
bool IsEmptyArray(const RValue& value) { return RValueKind(&value) == ValueKind_Array && value.array->length == 0; }

}  // namespace

// A null element pointer must not be taken for a missing array. The table therefore includes
// builtins outside the array family, string_join_ext and weak_ref_any_alive, which also accept
// one.
TEST_F(EmptyArrayArguments, EveryArrayBuiltinTakesAnEmptyArray)
{
    RValue comma{};
    RValueInitString(&comma, ",");
    // Handed to the fixture for release, because the table row holds a plain copy of the string
    // value.
    held_.push_back(comma);
    // The array_copy row has an empty destination as well as an empty source. For it and
    // array_sort the result is not judged, since the point is that they raise no error.
    const EmptyArrayCase cases[] = {
        {"array_length", {}, 1, {}, [](const RValue& r) { return IsNumber(r, 0); }, "0"},
        {"array_equals", {}, 2, {}, [](const RValue& r) { return IsNumber(r, 1); }, "1"},
        {"array_contains", {}, 1, {N(1)}, [](const RValue& r) { return IsNumber(r, 0); }, "0"},
        {"array_get_index", {}, 1, {N(1)}, [](const RValue& r) { return IsNumber(r, -1); }, "-1"},
        {"array_concat", {}, 2, {}, IsEmptyArray, "[]"},
        {"array_union", {}, 2, {}, IsEmptyArray, "[]"},
        {"array_intersection", {}, 2, {}, IsEmptyArray, "[]"},
        {"array_unique", {}, 1, {}, IsEmptyArray, "[]"},
        {"array_reverse", {}, 1, {}, IsEmptyArray, "[]"},
        {"array_shuffle", {}, 1, {}, IsEmptyArray, "[]"},
        {"array_sort", {}, 1, {N(1)}, [](const RValue&) { return true; }, "no report"},
        {"array_copy", {Empty(), N(0)}, 1, {N(0), N(0)}, [](const RValue&) { return true; }, "no report"},
        {"string_join_ext", {comma}, 1, {}, [](const RValue& r) {
             return RValueKind(&r) == ValueKind_String && std::string(RValueStringText(&r)) == "";
         }, "\"\""},
        {"weak_ref_any_alive", {}, 1, {}, [](const RValue& r) { return RValueKind(&r) == ValueKind_Undefined; }, "undefined"},
    };
    ErrorsShown shown;
    for (const EmptyArrayCase& c : cases) {
        std::vector<RValue> arguments = c.before;
        // Makes a new array each time, so the two-array builtins get two separate arrays rather
        // than one passed twice.
        for (int i = 0; i < c.emptyArguments; ++i) arguments.push_back(Empty());
        arguments.insert(arguments.end(), c.rest.begin(), c.rest.end());
        // Filled inside the lambda and judged after it, so one run gives both the captured errors
        // and the answer.
        RValue result{};
        EXPECT_EQ(ErrorsOf([&] { result = Call(c.builtin, arguments); }), "") << c.builtin;
        EXPECT_TRUE(c.answered(result)) << c.builtin << " should answer " << c.expected;
    }
}
