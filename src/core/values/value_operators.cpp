/*
 * Does increment, addition and subtraction in place for operands of any kind. Each operator
 * switches on the left kind and, for integers, on the right: a double on either side gives a
 * double, an int64 beside an int32 widens the result, and otherwise the left integer keeps its
 * width and wraps. Kinds without arithmetic end in RValueTypeError, which renders both operands. A
 * text that turns into a number is released on the way, through BecomeNumber.
 */
#include "core/values/value_operators.h"

#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/text/text_routines.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_operators_internal.h"
#include "core/values/value_text.h"
#include "core/values/wrapping_arithmetic.h"

#include <cstring>

namespace {

// Each operand's text is cut to what the 1024-byte message can show anyway.
constexpr size_t kOperandTextBytes = 400;

void OperandText(const RValue* value, char* text)
{
    ScopedTextBuffer rendered;
    RValueToText(&rendered.buffer, value);
    const size_t length = static_cast<size_t>(rendered.buffer.length);
    // Leaves room for the terminator: at most 399 bytes are kept, and the caller's buffer must
    // hold 400.
    const size_t kept = length < kOperandTextBytes - 1 ? length : kOperandTextBytes - 1;
    if (kept > 0) std::memcpy(text, rendered.buffer.data, kept);
    text[kept] = '\0';
}

// Joined texts, like repeated ones, must stay below the 2^31 - 1 bytes a text length can hold.
void Concatenate(RValue* left, const RValue* right)
{
    const char* first = RValueStringText(left);
    const char* second = RValueStringText(right);
    // Summed in 64 bits, so that two long texts cannot wrap round and pass the limit below.
    const uint64_t length = (first ? std::strlen(first) : 0) + uint64_t{second ? std::strlen(second) : 0};
    if (length >= INT32_MAX) return MemoryManager_ReportFailure(length + 1);
    // `left` changes only once the join exists, so `a += a` reads its text intact and a null
    // result leaves `left` as it was.
    char* joined = TextConcat(first ? first : "", second);
    if (joined) RValueSetStringOwned(left, joined, length);
}

}  // namespace

// The number must be worked out before the call, since releasing the text may destroy it. Other
// kinds are overwritten without a release.
void BecomeNumber(RValue* value, double number)
{
    if (RValueKind(value) == ValueKind_String) RValueFree(value);
    SetNumberResult(value, number);
}

void RValueTypeError(const char* operatorText, const RValue* left, const RValue* right)
{
    char leftText[kOperandTextBytes], rightText[kOperandTextBytes];
    OperandText(left, leftText);
    OperandText(right, rightText);
    ScriptError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", operatorText, leftText, RValueKind(left),
                rightText, RValueKind(right));
}

RValue* RValueIncrement(RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number: value->real += 1.0; break;
    case ValueKind_Bool: SetNumberResult(value, value->real + 1.0); break;
    case ValueKind_Int32: value->i32 = WrapAdd32(value->i32, 1); break;
    case ValueKind_Int64: value->i64 = WrapAdd64(value->i64, 1); break;
    // The argument is computed before BecomeNumber frees the text: "5" becomes the number 6.
    case ValueKind_String: BecomeNumber(value, RValueToReal(value) + 1.0); break;
    default: RValueTypeError("++", value, value); break;
    }
    return value;
}

RValue* RValueAddAssignAny(RValue* left, const RValue* right)
{
    const uint32_t rightKind = RValueKind(right);
    switch (RValueKind(left)) {
    case ValueKind_Number:
    // The right side may be a text: 5 += "3" gives 8, while a text on the left takes only another
    // text.
    case ValueKind_Bool: left->real += RValueToReal(right); break;
    case ValueKind_String:
        if (rightKind == ValueKind_String) {
            Concatenate(left, right);
        } else {
            ScriptError("unable to add a number to string");
        }
        break;
    case ValueKind_Int32:
        if (IsNumberOrBool(rightKind)) {
            SetNumberResult(left, left->i32 + right->real);
        } else if (rightKind == ValueKind_Int64) {
            // Widened before adding: int32 2147483647 plus int64 1 gives 2147483648 instead of
            // wrapping.
            SetInt64Result(left, WrapAdd64(left->i32, right->i64));
        } else {
            // Texts on the right are read as integers, so "2.9" adds 2.
            left->i32 = WrapAdd32(left->i32, RValueToInt32(right));
        }
        break;
    case ValueKind_Int64:
        if (IsNumberOrBool(rightKind)) {
            SetNumberResult(left, static_cast<double>(left->i64) + right->real);
        } else {
            left->i64 = WrapAdd64(left->i64, RValueToInt64(right));
        }
        break;
    default: RValueTypeError("+=", left, right); break;
    }
    return left;
}

RValue* RValueAddAssignIntAny(RValue* left, int32_t right)
{
    switch (RValueKind(left)) {
    case ValueKind_Number:
    case ValueKind_Bool: left->real += right; break;
    case ValueKind_String: ScriptError("unable to add a number to string"); break;
    case ValueKind_Int32: left->i32 = WrapAdd32(left->i32, right); break;
    case ValueKind_Int64: left->i64 = WrapAdd64(left->i64, right); break;
    default: {
        const RValue number = RValue_Real(right);
        RValueTypeError("+=", left, &number);
        break;
    }
    }
    return left;
}

RValue* RValueSubAssignAny(RValue* left, const RValue* right)
{
    const uint32_t rightKind = RValueKind(right);
    switch (RValueKind(left)) {
    case ValueKind_Number:
    case ValueKind_Bool: left->real -= RValueToReal(right); break;
    case ValueKind_String: {
        // Unlike +=, a text on the left is taken as a number here: "10" -= 4 gives 6.
        const double minuend = RValueToReal(left);
        BecomeNumber(left, minuend - RValueToReal(right));
        break;
    }
    case ValueKind_Int32:
        if (IsNumberOrBool(rightKind)) {
            SetNumberResult(left, left->i32 - right->real);
        } else if (rightKind == ValueKind_Int64) {
            SetInt64Result(left, WrapSub64(left->i32, right->i64));
        } else {
            left->i32 = WrapSub32(left->i32, RValueToInt32(right));
        }
        break;
    case ValueKind_Int64:
        if (IsNumberOrBool(rightKind)) {
            // The int64 becomes a double first, so beyond 2^53 it can lose its low digits.
            SetNumberResult(left, static_cast<double>(left->i64) - right->real);
        } else {
            left->i64 = WrapSub64(left->i64, RValueToInt64(right));
        }
        break;
    default: RValueTypeError("-=", left, right); break;
    }
    return left;
}

// `destination` is overwritten without a release, so it must hold nothing, unless it is `source`
// itself, which is then changed in place.
RValue* RValueAddNumber(RValue* destination, const RValue* source, float number)
{
    if (destination != source) {
        destination->kind = source->kind;
        destination->flags = source->flags;
        if (IsReferenceKind(source->kind)) {
            // RValueCopy sets only the payload and takes the reference; kind and flags have to be
            // written separately, as above.
            RValueCopy(destination, source);
        } else {
            destination->i64 = source->i64;
        }
    }
    // Widening keeps the float's exact value, so 0.1f adds about 0.1000000015, not 0.1.
    const double addend = number;
    switch (destination->kind) {
    case ValueKind_Number:
    case ValueKind_Bool: destination->real += addend; break;
    case ValueKind_String: ScriptError("unable to add a number to string"); break;
    // The result is a double, unlike in RValueAddAssignIntAny: int32 3 plus 0.5 gives 3.5.
    case ValueKind_Int32: SetNumberResult(destination, destination->i32 + addend); break;
    case ValueKind_Int64: SetNumberResult(destination, static_cast<double>(destination->i64) + addend); break;
    default: {
        const RValue operand = RValue_Real(addend);
        RValueTypeError("+=", destination, &operand);
        break;
    }
    }
    return destination;
}
