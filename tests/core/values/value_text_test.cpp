/*
 * Checks the text that values render as, from plain numbers to nested arrays and structs whose
 * toString method is called. ValueTextOf renders one value into a buffer of its own, and the other
 * helpers build the arrays, structs and native toString methods. Rendering remembers which arrays
 * and structs are still open, even across a toString that renders again, and answers a repeated
 * one with a warning. Some tests therefore render once more afterwards to see that nothing was
 * left open.
 */
#include "core/values/value_text.h"

#include "core/errors/script_exception.h"
#include "core/gc/collector_test_support.h"
#include "core/methods/method_call.h"
#include "core/text/shared_text.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

using ValueText = CollectorTest;

std::string ValueTextOf(const RValue& value)
{
    ScopedTextBuffer text;
    RValueToText(&text.buffer, &value);
    // The buffer may have no storage when nothing was written, and a std::string must not be built
    // from a null pointer.
    return text.buffer.data ? std::string(text.buffer.data, static_cast<size_t>(text.buffer.length)) : "";
}

// Also serves as a probe: strings are quoted inside an array but not at the top level, so quotes
// here would mean that an earlier rendering left an array open.
std::string StringText(const char* text)
{
    RValue value = MakeString(text);
    std::string rendered = ValueTextOf(value);
    RValueRelease(&value);
    return rendered;
}

void SayHello(RValue& result, KWObjectBase*, KWObjectBase*, int32_t, RValue*) { RValueSetString(&result, "hello"); }

void RenderSelf(RValue& result, KWObjectBase* self, KWObjectBase*, int32_t, RValue*)
{
    // Renders the struct whose toString is running, so rendering meets it again while it is still
    // open.
    RValueSetString(&result, ValueTextOf(ObjectValue(self)).c_str());
}

void Throw(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) { throw KWVSLException{Undefined()}; }

KWObjectBase* StructWithToString(BuiltinFn toString)
{
    KWObjectBase* object = NewStruct();
    KWObjectBase::AddObjectMember(object, "toString", JS_CreateNativeFunction(toString, 0), 7);
    return object;
}

// Takes over the callers' references: each element is released once it is stored, so a temporary
// such as MakeString("a") needs no release in the test.
RValue ArrayOf(std::initializer_list<RValue> elements)
{
    RefDynamicArrayOfRValue* array = NewArray(static_cast<int32_t>(elements.size()));
    int32_t i = 0;
    for (RValue element : elements) {
        SetElement(array, i++, element);
        RValueRelease(&element);
    }
    return ArrayValue(array);
}

}  // namespace

// A whole number within the int64 range prints without decimals: -2^63 still fits, but 2^63 is one
// too large and gets ".00". Negative zero goes the integer way and loses its sign. 0.125 lies
// exactly between two results and rounds to the even digit, 0.12.
TEST_F(ValueText, NumbersAsIntegersWithinThe64BitRangeElseWithTwoDecimals)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {2.0, "2"},
        {2.5, "2.50"},
        {-2.25, "-2.25"},
        {0.5, "0.50"},
        {-0.0, "0"},
        {1e-7, "0.00"},
        {0.125, "0.12"},
        {1e20, "100000000000000000000.00"},
        {9223372036854775808.0, "9223372036854775808.00"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {std::nan(""), "NaN"},
        {kInfinity, "inf"},
        {-kInfinity, "-inf"},
    };
    for (const auto& entry : cases) EXPECT_EQ(ValueTextOf(MakeNumber(entry.number)), entry.text) << entry.number;
}

// Any bool other than zero prints as 1, NaN included, and a non-null pointer prints as 16
// hexadecimal digits. Null, vec3 and iterator values have no text and print nothing, without a
// report.
TEST_F(ValueText, ScalarKinds)
{
    RValue text = MakeString("plain");
    const struct {
        RValue value;
        const char* text;
    } cases[] = {
        {MakeInt32(-7), "-7"},
        {MakeValue(ValueKind_Int64, INT64_MIN), "-9223372036854775808"},
        {MakeValue(ValueKind_Ref, 5), "ref 5"},
        {MakeBool(0), "0"},
        {MakeBool(2), "1"},
        {MakeBool(std::nan("")), "1"},
        {MakeValue(ValueKind_Undefined), "undefined"},
        {MakePointerValue(ValueKind_Ptr, nullptr), "null"},
        {MakeValue(ValueKind_Ptr, 0xABCDEF), "0000000000ABCDEF"},
        {MakeValue(ValueKind_Null), ""},
        {MakeValue(ValueKind_Vec3), ""},
        {MakeValue(ValueKind_Iterator), ""},
        {MakeValue(ValueKind_String), ""},
        {text, "plain"},
        {ObjectValue(nullptr), "null"},
    };
    for (const auto& entry : cases) EXPECT_EQ(ValueTextOf(entry.value), entry.text) << entry.value.kind;
    RValueRelease(&text);
    RValue unset = MakeValue(ValueKind_Unset);
    EXPECT_TRUE(Mentions(ErrorsOf([&] { EXPECT_EQ(ValueTextOf(unset), ""); }), "STRING argument is unset"));
}

TEST_F(ValueText, ArraysQuoteTheirStrings)
{
    EXPECT_EQ(ValueTextOf(ArrayOf({RValue_Real(1), MakeString("a")})), "[ 1,\"a\" ]");
    EXPECT_EQ(ValueTextOf(ArrayOf({})), "[  ]");
    EXPECT_EQ(ValueTextOf(ArrayOf({ArrayOf({MakeString("x"), RValue_Real(0.5)})})), "[ [ \"x\",0.50 ] ]");
    // A null array gets the same warning as an array inside itself, so that text alone does not
    // prove a recursion.
    EXPECT_EQ(ValueTextOf(ArrayValue(nullptr)), "\"Warning: recursive array found\"");
}

TEST_F(ValueText, AStringWithoutTextRendersAsNothingAlsoInsideAnArray)
{
    // Covers both a missing text record and a record without characters. The element gets no
    // quotes but keeps its comma, so the elements after it stay in position.
    for (const RValue& textless : {MakeValue(ValueKind_String), MakeString(nullptr)})
        EXPECT_EQ(ValueTextOf(ArrayOf({RValue_Real(0), textless, RValue_Real(2)})), "[ 0,,2 ]") << (textless.text != nullptr);
}

TEST_F(ValueText, AnArrayInsideItselfRendersTheWarningInsideTheOuterBrackets)
{
    RValue outer = ArrayOf({RValue_Real(1), RValue_Real(2)});
    // Makes the array its own second element; on meeting it again, rendering prints the warning in
    // that element's place and still closes the outer brackets.
    SetElement(outer.array, 1, outer);
    EXPECT_EQ(ValueTextOf(outer), "[ 1,\"Warning: recursive array found\" ]");
    EXPECT_EQ(StringText("after"), "after") << "nothing stays open afterwards";
}

TEST_F(ValueText, ObjectsRenderThroughTheirToString)
{
    EXPECT_EQ(ValueTextOf(ObjectValue(StructWithToString(SayHello))), "hello");
    EXPECT_EQ(ValueTextOf(ArrayOf({ObjectValue(StructWithToString(SayHello))})), "[ hello ]")
        << "a toString result is not quoted";
    EXPECT_EQ(ValueTextOf(ObjectValue(NewStruct())), "") << "no toString, no text";
    // The inner rendering returns the warning, which becomes the toString result. Such results are
    // not quoted, so the quotes belong to the warning itself.
    EXPECT_EQ(ValueTextOf(ObjectValue(StructWithToString(RenderSelf))), "\"Warning: recursive struct found\"");
}

TEST_F(ValueText, AToStringThatThrowsLeavesNothingOpen)
{
    RValue array = ArrayOf({ObjectValue(StructWithToString(Throw))});
    // The exception leaves through the struct and the array around it, so both have to be closed
    // while the stack unwinds.
    EXPECT_THROW(ValueTextOf(array), KWVSLException);
    EXPECT_EQ(StringText("top"), "top") << "a string at the top level is not quoted";
    EXPECT_THROW(ValueTextOf(array), KWVSLException) << "not a recursion warning: the array was left on unwinding";
}
