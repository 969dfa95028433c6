/*
 * Tests what kind of value an argument holds and converts values to reals, booleans, 64-bit
 * integers and pointers. The tests answer through SetTruth and the conversions through SetResult,
 * so the old result is freed in one place; typeof alone answers with a string. No state is kept
 * between calls, though the NaN and infinity tests change the global error state for the length of
 * one read.
 */
#include "stdlib/types/type_builtins.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/errors/script_error.h"
#include "core/methods/method_call.h"
#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"

#include <cmath>

namespace {

// The new value is complete before the old one is freed. It is stored as it is, without taking a
// reference, which suits the plain numbers, booleans and pointers passed here.
void SetResult(RValue& result, RValue value)
{
    RValueFree(&result);
    result = value;
}

// Truth is answered as the real 1 or 0, not as a Bool value, so is_bool of such an answer is
// false.
void SetTruth(RValue& result, bool truth) { SetResult(result, RValue_Real(truth ? 1 : 0)); }

// Each kind gets its own function for the table. The match is exact: is_real is false for an
// Int32, Int64 or Bool value.
template <uint32_t Kind>
void F_IsKind(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetTruth(result, args[0].kind == Kind);
}

void F_IsNumeric(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const uint32_t kind = RValueKind(&args[0]);
    // Wider than is_real: integers, booleans and references count as well.
    SetTruth(result, kind == ValueKind_Number || kind == ValueKind_Int32 || kind == ValueKind_Int64 ||
                         kind == ValueKind_Bool || kind == ValueKind_Ref);
}

bool IsMatrixArray(const RValue* value)
{
    // The null and length tests come first, so the loop can read 16 elements without further
    // checks.
    if (RValueKind(value) != ValueKind_Array || value->array == nullptr || value->array->length != 16) return false;
    for (int32_t i = 0; i < 16; ++i) {
        const uint32_t kind = RValueKind(&value->array->elements[i]);
        // Booleans and references are refused here, although is_numeric accepts them.
        if (kind != ValueKind_Number && kind != ValueKind_Int32 && kind != ValueKind_Int64) return false;
    }
    return true;
}

void F_IsMatrix(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetTruth(result, RValueKind(&args[0]) == ValueKind_Vec44 || IsMatrixArray(&args[0]));
}

// Methods and weak references count as structs; instances do not.
void F_IsStruct(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const RValue& value = args[0];
    // A null object pointer is no struct, and the test for it must precede the read of objectKind.
    SetTruth(result, value.kind == ValueKind_Object && value.object != nullptr &&
                         value.object->objectKind != ObjectKind_Instance);
}

void F_IsMethod(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetTruth(result, args[0].kind == ValueKind_Object && JS_IsCallable(&args[0]));
}

// A value that is no number reads as 0 without a message: errors are suppressed for the read,
// and the error state is put back afterwards.
double QuietReal(const RValue* args)
{
    // Both flags are saved because the read may raise a new error: restoring pending drops that
    // one but keeps an error that was already waiting.
    const bool suppressed = ScriptErrors.suppressed, pending = ScriptErrors.pending;
    ScriptErrors.suppressed = true;
    const double number = ArgReal(args, 0);
    ScriptErrors.suppressed = suppressed;
    ScriptErrors.pending = pending;
    return number;
}

// A value that reads as 0 is neither NaN nor infinite, so both tests answer 0 for it.
void F_IsNan(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args) { SetTruth(result, std::isnan(QuietReal(args))); }

void F_IsInfinity(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SetTruth(result, std::isinf(QuietReal(args)));
}

void F_Typeof(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Unset is a different kind from undefined: unset is reported and leaves the result alone,
    // while undefined gets its kind name like other values.
    if (RValueKind(&args[0]) == ValueKind_Unset) return ScriptError("typeof : argument is unset");
    RValueSetString(&result, RValueKindName(&args[0]));
}

// Does nothing and leaves the result as it was; the name exists so that scripts can call it.
void F_KwAsm(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

void F_Real(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A real is taken over directly; only other kinds go through the conversion.
    SetResult(result, RValue_Real(RValueKind(&args[0]) == ValueKind_Number ? args[0].real : RValueToReal(&args[0])));
}

void F_Bool(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A Bool value carries its truth in the real field as 1.0 or 0.0, so that field is filled and
    // not an integer one.
    SetResult(result, RValue{.real = RValueToBool(&args[0]) ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool});
}

void F_Int64(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The integer field holds values above 2^53 exactly, where a real would have to round some of
    // them.
    SetResult(result, RValue{.i64 = RValueToInt64(&args[0]), .flags = 0, .kind = ValueKind_Int64});
}

void F_Ptr(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The value shares the integer field with Int64; only the kind tells the two apart.
    SetResult(result, RValue{.i64 = RValueToPtr(&args[0]), .flags = 0, .kind = ValueKind_Ptr});
}

}  // namespace

void Type_RegisterKindTests()
{
    Builtin_Register("is_bool", WithArguments<1, F_IsKind<ValueKind_Bool>>, 1);
    Builtin_Register("is_real", WithArguments<1, F_IsKind<ValueKind_Number>>, 1);
    Builtin_Register("is_numeric", WithArguments<1, F_IsNumeric>, 1);
    Builtin_Register("is_string", WithArguments<1, F_IsKind<ValueKind_String>>, 1);
    Builtin_Register("is_array", WithArguments<1, F_IsKind<ValueKind_Array>>, 1);
    Builtin_Register("is_undefined", WithArguments<1, F_IsKind<ValueKind_Undefined>>, 1);
    Builtin_Register("is_int32", WithArguments<1, F_IsKind<ValueKind_Int32>>, 1);
    Builtin_Register("is_int64", WithArguments<1, F_IsKind<ValueKind_Int64>>, 1);
    Builtin_Register("is_ptr", WithArguments<1, F_IsKind<ValueKind_Ptr>>, 1);
    Builtin_Register("is_vec3", WithArguments<1, F_IsKind<ValueKind_Vec3>>, 1);
    Builtin_Register("is_vec4", WithArguments<1, F_IsKind<ValueKind_Vec4>>, 1);
    Builtin_Register("is_matrix", WithArguments<1, F_IsMatrix>, 1);
    Builtin_Register("is_struct", WithArguments<1, F_IsStruct>, 1);
    // Registered without WithArguments, as the function reads no argument.
    Builtin_Register("kwAsm", F_KwAsm, 1);
}

void Type_RegisterValueTests()
{
    Builtin_Register("is_method", WithArguments<1, F_IsMethod>, 1);
    Builtin_Register("is_nan", WithArguments<1, F_IsNan>, 1);
    Builtin_Register("is_infinity", WithArguments<1, F_IsInfinity>, 1);
    Builtin_Register("typeof", WithArguments<1, F_Typeof>, 1);
}

void Type_RegisterNumberConversions()
{
    Builtin_Register("real", WithArguments<1, F_Real>, 1);
    Builtin_Register("bool", WithArguments<1, F_Bool>, 1);
}

// Separate from the real and bool registration, so a caller can register other builtins between
// the two groups.
void Type_RegisterIntegerConversions()
{
    Builtin_Register("int64", WithArguments<1, F_Int64>, 1);
    Builtin_Register("ptr", WithArguments<1, F_Ptr>, 1);
}
