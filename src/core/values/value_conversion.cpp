/*
 * Turns texts and values of any kind into C numbers, truth values and addresses. The text readers
 * report nothing and only answer whether they could read; the strict readers and the value
 * conversions build on them and decide what to report. A text's result starts at 0 or false, so a
 * report that returns still leaves a defined answer. The numeric conversions first reduce an
 * object to a simpler value, then convert that by its own kind.
 */
#include "core/values/value_conversion.h"

#include "core/errors/script_error.h"
#include "core/text/number_parse.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool EqualsIgnoringCase(const char* text, const char* lowerCase)
{
    for (; *text && *lowerCase; ++text, ++lowerCase)
        if ((*text >= 'A' && *text <= 'Z' ? *text - 'A' + 'a' : *text) != *lowerCase) return false;
    // Both must end together: "tru" and "trueish" each leave one side with characters over and
    // fail.
    return *text == *lowerCase;
}

// strtoll saturates at the 64-bit limits; the narrower type is clamped here.
bool ReadInteger(const char* text, int base, int64_t* number)
{
    char* end;
    *number = std::strtoll(text, &end, base);
    // strtoll leaves `end` at the start only when it found no digits, and the number is 0 then;
    // "12abc" reads as 12.
    return end != text;
}

// The number an object stands for; null when it has none, which its caller reads as 0.
const RValue* NumericValueOf(const RValue* object, RValue* number)
{
    RValueSetUnset(number);
    // The result is the caller's own local or null, so the pointer must not outlive that local.
    return ToNumber(number, object, false) == ConversionStatus_Done ? number : nullptr;
}

void ReportStrictFailure(const char* text, const char* target, bool report)
{
    if (report) ScriptError("unable to convert string \"%s\" to %s", text, target);
}

}  // namespace

bool TextToNumber(const char* text, double* number)
{
    // ParseDouble returns where reading stopped, so getting the start back means nothing was read.
    // "ref 12" fails here and is read again from its fifth character as 12.
    if (ParseDouble(text, number) != text) return true;
    if (std::strncmp(text, "ref ", 4) != 0) return false;
    return ParseDouble(text + 4, number) != text + 4;
}

bool TextToBool(const char* text, bool* truth)
{
    double number;
    // Numbers are tried before words, and trailing text is ignored: "0.5" is false, "1x" is true.
    if (TextToNumber(text, &number)) {
        *truth = number > 0.5;
        return true;
    }
    *truth = EqualsIgnoringCase(text, "true");
    // Any other text leaves *truth false as well, so only the returned value tells "false" from an
    // unreadable text.
    return *truth || EqualsIgnoringCase(text, "false");
}

bool TextToInt32(const char* text, int32_t* number)
{
    int64_t wide;
    // Reading in 64 bits first lets the clamp see the overflow: "3000000000" gives 2147483647,
    // where a bare cast would give -1294967296.
    bool read = ReadInteger(text, 10, &wide);
    *number = static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
    return read;
}

bool TextToInt64(const char* text, int64_t* number) { return ReadInteger(text, 10, number); }

// Writes *failed on success too, so the caller need not clear it; without `report` the flag is the
// only sign of failure.
double RValue_ToFloatStrict(const char* text, bool report, bool* failed)
{
    double number = 0.0;
    *failed = !TextToNumber(text, &number);
    if (*failed) ReportStrictFailure(text, "float", report);
    return number;
}

int64_t RValue_ToInt64Strict(const char* text, bool report, bool* failed)
{
    int64_t number = 0;
    *failed = !TextToInt64(text, &number);
    if (*failed) ReportStrictFailure(text, "int64", report);
    return number;
}

bool RValue_ToBoolStrict(const char* text, bool report, bool* failed)
{
    bool truth = false;
    *failed = !TextToBool(text, &truth);
    if (*failed) ReportStrictFailure(text, "bool", report);
    return truth;
}

double RValueToRealAny(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: return value->real;
    case ValueKind_String: {
        const char* text = RValueStringText(value);
        double number = 0.0;
        // A string value without a text gives 0 and no error.
        if (text && !TextToNumber(text, &number)) ScriptError("unable to convert string \"%s\" to number", text);
        return number;
    }
    case ValueKind_Object: {
        RValue number;
        const RValue* numeric = NumericValueOf(value, &number);
        return numeric ? RValueToReal(numeric) : 0.0;
    }
    case ValueKind_Int32:
    case ValueKind_Ref: return value->i32;
    // Magnitudes above 2^53 can round here, since a double has 53 bits of precision.
    case ValueKind_Int64: return static_cast<double>(value->i64);
    case ValueKind_Unset: ScriptError("REAL argument is unset"); return 0.0;
    default: ScriptError("REAL argument incorrect type %s", RValueKindName(value)); return 0.0;
    }
}

int32_t RValueToInt32Any(RValue value)
{
    switch (RValueKind(&value)) {
    case ValueKind_Number:
    case ValueKind_Bool: return TruncateToInt32(value.real);
    case ValueKind_String: {
        const char* text = RValueStringText(&value);
        int32_t number = 0;
        // Read as an integer, not through a double: "1e3" gives 1 here but 1000 from
        // RValueToRealAny, and the "ref " prefix is not accepted.
        if (text && !TextToInt32(text, &number)) ScriptError("unable to convert string \"%s\" to integer", text);
        return number;
    }
    case ValueKind_Array: ScriptError("I32 argument is array"); return 0;
    case ValueKind_Ptr:
    // Keeps the low 32 bits rather than clamping as texts are: 4294967297 becomes 1.
    case ValueKind_Int64: return static_cast<int32_t>(static_cast<uint32_t>(value.i64));
    case ValueKind_Undefined: ScriptError("I32 argument is undefined"); return 0;
    case ValueKind_Object: {
        RValue number;
        const RValue* numeric = NumericValueOf(&value, &number);
        return numeric ? RValueToInt32Any(*numeric) : 0;
    }
    case ValueKind_Int32:
    case ValueKind_Ref: return value.i32;
    case ValueKind_Unset: ScriptError("I32 argument is unset"); return 0;
    default: ScriptError("I32 argument incorrect type %d", RValueKind(&value)); return 0;
    }
}

int64_t RValueToInt64(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: return TruncateToInt64(value->real);
    case ValueKind_String: {
        const char* text = RValueStringText(value);
        int64_t number = 0;
        if (text && !TextToInt64(text, &number)) ScriptError("unable to convert string \"%s\" to int64", text);
        return number;
    }
    case ValueKind_Array: ScriptError("INT64 argument is array"); return 0;
    case ValueKind_Ptr:
    case ValueKind_Int64: return value->i64;
    case ValueKind_Undefined: ScriptError("I64 argument is undefined"); return 0;
    case ValueKind_Object: {
        RValue number;
        const RValue* numeric = NumericValueOf(value, &number);
        return numeric ? RValueToInt64(numeric) : 0;
    }
    case ValueKind_Int32:
    case ValueKind_Ref: return value->i32;
    case ValueKind_Unset: ScriptError("I64 argument is unset"); return 0;
    default: ScriptError("I64 argument incorrect type %d", RValueKind(value)); return 0;
    }
}

bool RValueToBool(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: return value->real > 0.5;
    case ValueKind_String: {
        const char* text = RValueStringText(value);
        bool truth = false;
        if (text && !TextToBool(text, &truth)) ScriptError("unable to convert string \"%s\" to bool", text);
        return truth;
    }
    case ValueKind_Array: ScriptError("bool argument is array"); return false;
    case ValueKind_Ptr: return value->ptr != nullptr;
    case ValueKind_Undefined: return false;
    // An object is judged by its address alone and not turned into a number first.
    case ValueKind_Object: return value->object != nullptr;
    case ValueKind_Int32:
    // Integers are true from 1 up, so -1 is false, in line with the 0.5 threshold on doubles.
    case ValueKind_Ref: return value->i32 > 0;
    case ValueKind_Int64: return value->i64 > 0;
    case ValueKind_Unset: ScriptError("bool argument is unset"); return false;
    default: ScriptError("bool argument incorrect type %d", RValueKind(value)); return false;
    }
}

int64_t RValueToPtr(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: return TruncateToInt64(value->real);
    case ValueKind_String: {
        const char* text = RValueStringText(value);
        int64_t number = 0;
        // The reader's answer is dropped, so a text without hexadecimal digits gives 0 silently;
        // "1F" and "0x1F" both give 31.
        if (text) ReadInteger(text, 16, &number);
        return number;
    }
    case ValueKind_Array:
    case ValueKind_Ptr:
    case ValueKind_Object:
    // Array, object and pointer payloads are handed over as they are, with no reference taken, so
    // the result does not keep its target alive.
    case ValueKind_Int64: return value->i64;
    case ValueKind_Undefined: ScriptError("PTR argument is undefined"); return 0;
    case ValueKind_Int32:
    case ValueKind_Ref: return value->i32;
    case ValueKind_Unset: ScriptError("PTR argument is unset"); return 0;
    default: ScriptError("PTR argument incorrect type %d", RValueKind(value)); return 0;
    }
}
