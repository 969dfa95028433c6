/*
 * These tests call the script's type tests and conversions by name, the way a script's call
 * reaches them, and check the kind as well as the payload of what comes back. A name is looked up
 * to an index, the index is called with a pointer to the argument, and the result starts out
 * undefined. Script errors raised on the way are captured as text and compared with the expected
 * message or with the empty string. Strings and arrays made here are freed by the test that made
 * them.
 */
#include "core/arrays/array_value.h"
#include "core/gc/collector_test_support.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/containers/ds_kinds.h"
#include "stdlib/maths/maths_module.h"

#include "error_capture.h"
#include "value_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

class TypeBuiltinsTest : public CollectorTest {
protected:
    // The function table can already be filled when a later test begins, so the lookup of "random"
    // serves as a probe and the builtins are registered only when it fails.
    void SetUp() override
    {
        CollectorTest::SetUp();
        int32_t index;
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
    }

    // The argument arrives by value and the builtin gets a pointer to this local, so the pointer
    // is good only during the call. A returned string or array is the caller's to free, as the
    // typeof test does.
    static RValue Call(const char* name, RValue argument)
    {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue* arguments[] = {&argument};
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, 1, index, arguments);
        return result;
    }

    // Checks the kind before reading the payload as a double: the type tests must answer with a
    // plain number, not with a bool.
    static double Test(const char* name, RValue argument)
    {
        const RValue result = Call(name, argument);
        EXPECT_EQ(result.kind, ValueKind_Number) << name;
        return result.real;
    }
};

// Fills the places before the last with their own indices and puts the given value last, so one
// odd element can be tried in an otherwise numeric array: a count of 16 gives 0 to 14 and then
// that value.
RValue NumberArray(int count, RValue last)
{
    RValue array{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    Array_MakeEmpty(&array);
    for (int i = 0; i < count; ++i) {
        const RValue element = i == count - 1 ? last : RValue_Real(i);
        Array_SetValue(&array, &element, nullptr, i);
    }
    return array;
}

}  // namespace

TEST_F(TypeBuiltinsTest, KindTestsCompareTheWholeKindWord)
{
    RValue empty{};
    RValueInitString(&empty, "");
    struct Case {
        const char* name;
        RValue value;
        double expected;
    };
    // A kind word with a container mark added to the number kind is no longer real, so the marks
    // must not be masked off first. An object kind without an object is no struct, and 1e308 is
    // still finite.
    const Case cases[] = {
        {"is_real", RValue_Real(5), 1}, {"is_real", Typed(ValueKind_Int32, 5), 0},
        {"is_real", Typed(ValueKind_Number | DsMark_List), 0}, {"is_numeric", Typed(ValueKind_Bool, 1), 1},
        {"is_numeric", Typed(ValueKind_Ref), 1}, {"is_numeric", empty, 0}, {"is_string", empty, 1},
        {"is_undefined", Typed(ValueKind_Undefined), 1}, {"is_int64", Typed(ValueKind_Int64), 1},
        {"is_ptr", Typed(ValueKind_Ptr), 1}, {"is_bool", Typed(ValueKind_Bool), 1}, {"is_vec3", Typed(ValueKind_Vec3), 1},
        {"is_vec4", Typed(ValueKind_Vec4), 1}, {"is_int32", Typed(ValueKind_Int32), 1},
        {"is_matrix", Typed(ValueKind_Vec44), 1}, {"is_struct", ObjectValue(NewStruct()), 1},
        {"is_struct", Typed(ValueKind_Object), 0}, {"is_method", ObjectValue(NewStruct()), 0},
        {"is_method", RValue_Real(3), 0},
        {"is_nan", RValue_Real(std::numeric_limits<double>::quiet_NaN()), 1}, {"is_nan", RValue_Real(1), 0},
        {"is_infinity", RValue_Real(-std::numeric_limits<double>::infinity()), 1},
        {"is_infinity", RValue_Real(1e308), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Test(c.name, c.value), c.expected) << c.name;
    RValueFree(&empty);

    // An array passes as a matrix when it has 16 numeric elements, and an int64 among the reals
    // counts as numeric. Fifteen elements fail on length, and the text "1" fails although it reads
    // as a number.
    RValue matrix = NumberArray(16, Typed(ValueKind_Int64, 3));
    RValue fifteen = NumberArray(15, RValue_Real(1));
    RValue text{};
    RValueInitString(&text, "1");
    RValue withText = NumberArray(16, text);
    EXPECT_EQ(Test("is_matrix", matrix), 1);
    EXPECT_EQ(Test("is_array", matrix), 1);
    EXPECT_EQ(Test("is_matrix", fifteen), 0);
    EXPECT_EQ(Test("is_matrix", withText), 0);
    for (RValue* value : {&matrix, &fifteen, &withText, &text}) RValueFree(value);
}

TEST_F(TypeBuiltinsTest, IsNanReadsTextsQuietly)
{
    RValue text{};
    RValueInitString(&text, "abc");
    // Cleared first, so that the check after the call can only see an error raised by this call.
    // The check on suppression would catch a call that silenced errors and left them silenced.
    ScriptErrors.pending = false;
    EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(Test("is_nan", text), 0); }), "");
    EXPECT_FALSE(ScriptErrors.pending);
    EXPECT_FALSE(ScriptErrors.suppressed);
    RValueFree(&text);
}

TEST_F(TypeBuiltinsTest, TypeofNamesKindsAndRefusesUnset)
{
    const std::pair<RValue, const char*> cases[] = {{Typed(ValueKind_Int64), "int64"}, {ObjectValue(NewStruct()), "struct"},
                                                    {RValue_Real(1), "number"}, {Typed(ValueKind_Null), "null"}};
    for (const auto& [value, name] : cases) {
        RValue result = Call("typeof", value);
        EXPECT_STREQ(RValueStringText(&result), name);
        RValueFree(&result);
    }
    ErrorsShown shown;
    RValue result{};
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { result = Call("typeof", Typed(ValueKind_Unset)); }), "typeof : argument is unset"));
    EXPECT_EQ(RValueKind(&result), ValueKind_Undefined);
}

TEST_F(TypeBuiltinsTest, ConversionsGiveTheirKinds)
{
    ErrorsShown shown;
    auto text = [](const char* characters) {
        RValue value{};
        RValueInitString(&value, characters);
        return value;
    };
    struct Case {
        const char* characters;
        double expected;
    };
    // The number at the front decides: "12abc" gives 12 with its tail ignored, leading blanks are
    // skipped, and a text of the form "ref 7" gives the number after the word.
    for (const Case& c : {Case{"12abc", 12}, Case{"  3.5", 3.5}, Case{"ref 7", 7}}) {
        RValue value = text(c.characters);
        const RValue result = Call("real", value);
        EXPECT_EQ(result.kind, ValueKind_Number);
        EXPECT_EQ(result.real, c.expected) << c.characters;
        RValueFree(&value);
    }
    RValue bad = text("abc");
    RValue real{};
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { real = Call("real", bad); }), "unable to convert string \"abc\" to number"));
    EXPECT_EQ(real.real, 0);
    RValueFree(&bad);
    // Truncating 0.7 would give 0, yet the result is true. The truth value is read from the double
    // payload, not from the integer one.
    const RValue truth = Call("bool", RValue_Real(0.7));
    EXPECT_EQ(truth.kind, ValueKind_Bool);
    EXPECT_EQ(truth.real, 1);
    // The fraction is cut toward zero: -3.9 gives -3, where rounding down would give -4.
    const RValue big = Call("int64", RValue_Real(-3.9));
    EXPECT_EQ(big.kind, ValueKind_Int64);
    EXPECT_EQ(big.i64, -3);
    const RValue pointer = Call("ptr", RValue_Real(1234));
    EXPECT_EQ(pointer.kind, ValueKind_Ptr);
    EXPECT_EQ(pointer.i64, 1234);
}
