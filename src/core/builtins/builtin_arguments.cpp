/*
 * Turns one script argument into the C++ type a builtin asks for. The numeric getters share two
 * readers, one giving a double and one giving 64 bits; both answer the numeric kinds directly and
 * send objects and digit-led texts through ToNumber once. The getters for pointers, truth values,
 * texts, structs, arrays and methods test the kind themselves. A refused argument goes to
 * ScriptError, unless ArgMethod is told to stay quiet, and if that returns the getter hands back a
 * fixed fallback such as 0, -1, null or the empty text.
 */
#include "core/builtins/builtin_arguments.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/script_error.h"
#include "core/methods/method_call.h"
#include "core/objects/kw_object_base.h"
#include "core/text/number_truncation.h"
#include "core/text/scratch_text.h"
#include "core/text/shared_text.h"
#include "core/text/text_routines.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"

#include <cstring>

const char* CurrentBuiltinName = nullptr;

namespace {

// The messages print this with %s, which must not be given null.
const char* BuiltinName() { return CurrentBuiltinName ? CurrentBuiltinName : ""; }

// The flag tells a reference from an ordinary pointer value, which must not be followed as if it
// led to an RValue; a null one counts as no reference.
bool IsRuntimeReference(const RValue* value)
{
    return RValueKind(value) == ValueKind_Ptr && (value->flags & ValueFlag_RuntimeReference) && value->ptr;
}

void ReportType(const RValue* args, int32_t i, const char* expecting)
{
    // Arguments count from 1 in this message, so i = 0 prints as argument 1.
    ScriptError("%s argument %d incorrect type (%s) %s", BuiltinName(), i + 1, RValueKindName(&args[i]), expecting);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Objects, and texts that start with a digit (or, when `minusToo`, with '-' and a digit), stand
// for the number ToNumber gives them.
bool StandsForNumber(const RValue* value, bool minusToo)
{
    if (RValueKind(value) == ValueKind_Object) return true;
    if (RValueKind(value) != ValueKind_String) return false;
    const char* text = RValueStringText(value);
    if (!text) return false;
    // text[1] is read only after text[0] proved to be '-', so the test stays inside the terminated
    // text. "7" passes for every caller and "-7" only with minusToo, while "", ".5" and " 7" never
    // do.
    return IsDigit(text[0]) || (minusToo && text[0] == '-' && IsDigit(text[1]));
}

// The number (kind number, or int64 for hexadecimal texts) that such a value stands for.
bool NumericValue(const RValue* value, bool hexAsInt64, RValue* number)
{
    RValueSetUnset(number);
    // A finished conversion is not enough: the kind is checked too, because the readers call
    // themselves again on this result and rely on their switch answering it.
    if (ToNumber(number, value, hexAsInt64) != ConversionStatus_Done) return false;
    return number->kind == ValueKind_Number || number->kind == ValueKind_Int64;
}

// The real value of the kinds ArgReal and ArgFloat accept; false for any other.
bool ReadReal(const RValue* value, bool minusToo, double* real)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: *real = value->real; return true;
    case ValueKind_Int32:
    case ValueKind_Ref: *real = value->i32; return true;
    case ValueKind_Int64: *real = static_cast<double>(value->i64); return true;
    default: break;
    }
    RValue number;
    if (!StandsForNumber(value, minusToo) || !NumericValue(value, false, &number)) return false;
    // The result is a number or an int64 here, so this call returns from the switch and the
    // recursion is one level deep.
    return ReadReal(&number, false, real);
}

// The 64-bit pattern of the kinds the integer getters accept, numbers by `fromNumber`.
bool ReadBits(const RValue* value, bool hexAsInt64, int64_t (*fromNumber)(double), int64_t* bits)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: *bits = fromNumber(value->real); return true;
    case ValueKind_Int32:
    // The widening keeps the sign: an int32 of -1 sets all 64 bits, which ArgUInt32 then cuts to
    // 4294967295.
    case ValueKind_Ref: *bits = value->i32; return true;
    case ValueKind_Int64: *bits = value->i64; return true;
    default: break;
    }
    RValue number;
    if (!StandsForNumber(value, false) || !NumericValue(value, hexAsInt64, &number)) return false;
    return ReadBits(&number, false, fromNumber, bits);
}

int64_t Truncate64(double number) { return TruncateToInt64(number); }

// A negative number goes through the 32-bit truncation, so -3e9 gives 0x80000000.
int64_t TruncateForUnsigned(double number) { return number < 0 ? TruncateToInt32(number) : TruncateToInt64(number); }

// The length rules, not a terminator in the source: the bytes are copied as they are and the
// closing zero is added here, hence the extra byte asked for. When the pool gives nothing, the
// caller still gets a valid empty text.
const char* CopyToScratch(const char* text, int32_t length)
{
    char* copy = ScratchText_Alloc(length + 1);
    if (!copy) return EmptyText();
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

// Strings are absent because ArgString answers them before asking; pointers and unset values fall
// to the default and are reported.
bool HasText(uint32_t kind)
{
    switch (kind) {
    case ValueKind_Number:
    case ValueKind_Array:
    case ValueKind_Undefined:
    case ValueKind_Object:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Bool:
    case ValueKind_Ref: return true;
    default: return false;
    }
}

}  // namespace

// Texts with a leading minus are refused here, so "-5" is reported, whereas ArgFloat reads it.
double ArgRealAny(const RValue* args, int32_t i)
{
    double real;
    if (ReadReal(&args[i], false, &real)) return real;
    ReportType(args, i, "expecting a Number (KWGR)");
    return 0.0;
}

float ArgFloat(const RValue* args, int32_t i)
{
    double real;
    if (ReadReal(&args[i], true, &real)) return static_cast<float>(real);
    ReportType(args, i, "expecting a Number (KWGF)");
    return 0.0f;
}

int32_t ArgInt32Any(const RValue* args, int32_t i)
{
    int64_t bits;
    // Only the low 32 bits survive, so an int64 of 4294967297 gives 1; nothing is clamped or
    // reported.
    if (ReadBits(&args[i], false, Truncate64, &bits)) return static_cast<int32_t>(static_cast<uint32_t>(bits));
    ReportType(args, i, "expecting a Number (KWGI32)");
    return 0;
}

uint32_t ArgUInt32(const RValue* args, int32_t i)
{
    int64_t bits;
    if (ReadBits(&args[i], false, TruncateForUnsigned, &bits)) return static_cast<uint32_t>(bits);
    ReportType(args, i, "expecting a Number (KWGU32)");
    return 0;
}

int64_t ArgInt64(const RValue* args, int32_t i)
{
    int64_t bits;
    // Hexadecimal texts are asked for as int64, since a double holds only 53 bits exactly and
    // would lose the low bits of a long one.
    if (ReadBits(&args[i], true, Truncate64, &bits)) return bits;
    ReportType(args, i, "expecting a Number");
    return 0;
}

// Nothing is converted here, so texts and objects are refused along with bools. The error result
// -1 is also what a genuine -1 gives, so a caller cannot tell them apart by the result.
int64_t ArgNumberOrPointer(const RValue* args, int32_t i)
{
    const RValue* value = &args[i];
    switch (RValueKind(value)) {
    case ValueKind_Number: return TruncateToInt64(value->real);
    case ValueKind_Ptr:
    case ValueKind_Int64: return value->i64;
    case ValueKind_Int32:
    case ValueKind_Ref: return value->i32;
    default: ReportType(args, i, "expecting a Number or Pointer"); return -1;
    }
}

// An argument of pointer kind that holds null is returned without a report, so a null result alone
// does not mean an error.
void* ArgPointer(const RValue* args, int32_t i)
{
    if (RValueKind(&args[i]) == ValueKind_Ptr) return args[i].ptr;
    ReportType(args, i, "expecting a Pointer");
    return nullptr;
}

// The kinds have different thresholds: the number 0.5 is false and 0.6 true, negative numbers and
// integers are false, but a bool is true for anything except 0. Undefined is quietly false, while
// a text is reported even when it reads "1".
bool ArgBool(const RValue* args, int32_t i)
{
    const RValue* value = &args[i];
    switch (RValueKind(value)) {
    case ValueKind_Number: return value->real > 0.5;
    case ValueKind_Bool: return value->real != 0.0;
    case ValueKind_Ptr:
    case ValueKind_Object: return value->ptr != nullptr;
    case ValueKind_Int32:
    case ValueKind_Ref: return value->i32 > 0;
    case ValueKind_Int64: return value->i64 > 0;
    case ValueKind_Undefined: return false;
    default: ReportType(args, i, "expecting a Boolean (KWGB)"); return false;
    }
}

const char* ArgString(const RValue* args, int32_t i)
{
    const RValue* value = &args[i];
    const uint32_t kind = RValueKind(value);
    if (kind == ValueKind_String) {
        const char* text = RValueStringText(value);
        return text ? text : EmptyText();
    }
    if (!HasText(kind)) {
        ReportType(args, i, "expecting a String (KWGS)");
        return EmptyText();
    }
    ScopedTextBuffer text;
    RValueToText(&text.buffer, value);
    // The buffer belongs to this scope, so the caller gets a copy from the scratch pool. The ""
    // stands in for null data because memcpy must not be given a null source, even for zero bytes.
    return CopyToScratch(text.buffer.data ? text.buffer.data : "", text.buffer.length);
}

KWObjectBase* ArgStruct(const RValue* args, int32_t i)
{
    const RValue* value = &args[i];
    if (value->kind == ValueKind_Object && value->object && value->object->objectKind != ObjectKind_Instance)
        return value->object;
    ReportType(args, i, "needs to be a struct");
    return nullptr;
}

// Follows one reference and no further, and never reports. The result is either the caller's
// variable or the slot in args, so a write through it reaches the variable only in the first case.
RValue* ArgReferencedValue(RValue* args, int32_t i)
{
    RValue* value = &args[i];
    return IsRuntimeReference(value) ? static_cast<RValue*>(value->ptr) : value;
}

RefDynamicArrayOfRValue* ArgArray(const RValue* args, int32_t i, bool mustBeMutable)
{
    const RValue* value = &args[i];
    // Following the reference first means the kind and the immutable flag are those of the
    // variable's array, so an immutable array is refused whether passed directly or by reference.
    if (IsRuntimeReference(value)) value = static_cast<const RValue*>(value->ptr);
    if (RValueKind(value) != ValueKind_Array || !value->array) {
        ScriptError("%s :: argument %d is not an array", BuiltinName(), i);
        return nullptr;
    }
    if (mustBeMutable && (value->array->arrayFlags & ArrayFlag_Immutable)) {
        ScriptError("%s :: argument %d cannot be an immutable array", BuiltinName(), i);
        return nullptr;
    }
    return value->array;
}

// A numeric value is accepted by its kind alone; whether it names an existing function is left to
// the caller. An object must be callable, so a plain struct gives null.
const RValue* ArgMethod(const RValue* args, int32_t i, bool report)
{
    const RValue* value = &args[i];
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Int32:
    case ValueKind_Int64: return value;
    case ValueKind_Object:
        if (JS_IsCallable(value)) return value;
        break;
    default: break;
    }
    if (report) ScriptError("%s :: argument %d is neither a method or a function", BuiltinName(), i);
    return nullptr;
}
