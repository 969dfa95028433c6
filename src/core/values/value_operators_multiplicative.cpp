/*
 * Carries out the script operators *=, /= and %=, each changing the left value in place and
 * returning it. The left operand's kind picks the case, then the right operand's kind decides
 * whether the work stays in integers or moves to reals. Two integers give an integer, a 64-bit one
 * as soon as either side is; a real on the right turns an integer left operand into a number.
 * Integer division and remainder test for a zero divisor before they divide, because in C++ that
 * division is undefined.
 */
#include "core/values/value_operators.h"

#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_operators_internal.h"
#include "core/values/wrapping_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Takes left's kind word as stored, while the right kind has been through RValueKind; a left word
// other than these four goes on to ordinary multiplication. The test is one-sided: 3 * "ab"
// repeats, but a string on the left ends in the type error of RValueMulAssign.
bool RepeatsText(uint32_t leftKindWord, uint32_t rightKind)
{
    const bool numeric = leftKindWord == ValueKind_Number || leftKindWord == ValueKind_Int32 ||
                         leftKindWord == ValueKind_Int64 || leftKindWord == ValueKind_Bool;
    return numeric && rightKind == ValueKind_String;
}

// The size is worked in 64 bits and refused from 2^31 - 1 bytes, which a text length cannot hold.
// The copies are written by doubling what is already there, so a count near 2^31 of one letter
// costs a few dozen copies rather than one a byte.
void Repeat(RValue* left, const RValue* right)
{
    const int32_t count = RValueToInt32(left);
    const char* text = right->text && right->text->text ? right->text->text : "";
    const uint64_t length = std::strlen(text);
    // A zero or negative count gives total 0, which still goes on to store a string of length 0.
    const uint64_t total = count > 0 ? length * static_cast<uint64_t>(count) : 0;
    if (total >= INT32_MAX) return MemoryManager_ReportFailure(total + 1);
    char* repeated = SharedText_NewText(total);
    if (!repeated) return;
    std::memcpy(repeated, text, std::min(length, total));
    // For 3 and "ab", length is 2 and total 6: the first copy fills 2 bytes, the loop adds 2, then
    // min(4, 2) = 2 more. Source and destination cannot overlap, as at most the bytes already
    // written are taken. Empty text makes total 0, so the loop, which could not advance from 0, is
    // not entered.
    for (uint64_t at = length; at < total;) {
        const uint64_t copied = std::min(at, total - at);
        std::memcpy(repeated + at, repeated, copied);
        at += copied;
    }
    RValueSetStringOwned(left, repeated, total);
}

// Used for integer divisors; a real division by zero goes through and gives an infinity or NaN.
void ReportDivideByZero() { ScriptError("divide by zero"); }

// The real remainder is taken even after the report, giving fmod's NaN.
double CheckedModDivisor(const RValue* right)
{
    const double divisor = RValueToReal(right);
    if (divisor == 0.0 || std::isnan(divisor)) ScriptError("unable to mod by 0");
    return divisor;
}

void DivideInt32(RValue* left, const RValue* right, uint32_t rightKind)
{
    if (rightKind == ValueKind_Int32) {
        if (right->i32 == 0) return ReportDivideByZero();
        left->i32 = WrapDiv32(left->i32, right->i32);
    } else if (rightKind == ValueKind_Int64) {
        const int64_t divisor = right->i64;
        // Left becomes Int64 before the zero test, so a reported zero divisor leaves its old value
        // in the wider kind. The wider division also has room for -2147483648 / -1 = 2147483648,
        // which would wrap in 32 bits.
        SetInt64Result(left, left->i32);
        if (divisor == 0) return ReportDivideByZero();
        left->i64 = WrapDiv64(left->i64, divisor);
    } else {
        // The quotient is real: 7 over 2.0 gives 3.5, where two integers give 3.
        SetNumberResult(left, left->i32 / RValueToReal(right));
    }
}

void DivideInt64(RValue* left, const RValue* right, uint32_t rightKind)
{
    if (rightKind == ValueKind_Int32 || rightKind == ValueKind_Int64) {
        const int64_t divisor = rightKind == ValueKind_Int32 ? right->i32 : right->i64;
        if (divisor == 0) return ReportDivideByZero();
        left->i64 = WrapDiv64(left->i64, divisor);
    } else {
        // The conversion to double rounds beyond 2^53, so 9007199254740993 is divided as
        // 9007199254740992.
        SetNumberResult(left, static_cast<double>(left->i64) / RValueToReal(right));
    }
}

// The remainder takes the sign of the dividend in the integer and real branches alike: -7 mod 3 is
// -1.
void ModInt32(RValue* left, const RValue* right, uint32_t rightKind)
{
    if (rightKind == ValueKind_Int32) {
        if (right->i32 == 0) return ScriptError("unable to mod by 0");
        left->i32 = WrapMod32(left->i32, right->i32);
    } else if (rightKind == ValueKind_Int64) {
        const int64_t divisor = right->i64;
        SetInt64Result(left, left->i32);
        if (divisor == 0) return ScriptError("unable to mod by 0");
        left->i64 = WrapMod64(left->i64, divisor);
    } else {
        const double divisor = CheckedModDivisor(right);
        SetNumberResult(left, std::fmod(static_cast<double>(left->i32), divisor));
    }
}

void ModInt64(RValue* left, const RValue* right, uint32_t rightKind)
{
    if (rightKind == ValueKind_Int32 || rightKind == ValueKind_Int64) {
        const int64_t divisor = rightKind == ValueKind_Int32 ? right->i32 : right->i64;
        // Left keeps its value on a zero integer divisor, unlike the real branch below, which
        // stores NaN.
        if (divisor == 0) return ScriptError("unable to mod by 0");
        left->i64 = WrapMod64(left->i64, divisor);
    } else {
        const double divisor = CheckedModDivisor(right);
        SetNumberResult(left, std::fmod(static_cast<double>(left->i64), divisor));
    }
}

}  // namespace

RValue* RValueMulAssign(RValue* left, const RValue* right)
{
    const uint32_t rightKind = RValueKind(right);
    // Must come before the switch, whose numeric cases would convert the string to a real and
    // multiply by it.
    if (RepeatsText(left->kind, rightKind)) {
        Repeat(left, right);
        return left;
    }
    switch (RValueKind(left)) {
    case ValueKind_Number:
    case ValueKind_Bool: left->real *= RValueToReal(right); break;
    case ValueKind_Int32:
        if (rightKind == ValueKind_Int32) {
            // The result stays 32-bit whatever its size: 65536 * 65536 is 2^32 and wraps to 0.
            left->i32 = WrapMul32(left->i32, right->i32);
        } else if (rightKind == ValueKind_Int64) {
            SetInt64Result(left, WrapMul64(left->i32, right->i64));
        } else {
            SetNumberResult(left, left->i32 * RValueToReal(right));
        }
        break;
    case ValueKind_Int64:
        if (rightKind == ValueKind_Int32 || rightKind == ValueKind_Int64) {
            left->i64 = WrapMul64(left->i64, rightKind == ValueKind_Int32 ? right->i32 : right->i64);
        } else {
            SetNumberResult(left, static_cast<double>(left->i64) * RValueToReal(right));
        }
        break;
    default: RValueTypeError("*=", left, right); break;
    }
    return left;
}

RValue* RValueDivAssign(RValue* left, const RValue* right)
{
    const uint32_t rightKind = RValueKind(right);
    switch (RValueKind(left)) {
    case ValueKind_Number:
    case ValueKind_Bool:
        if (rightKind == ValueKind_Ptr) {
            RValueTypeError("/=", left, right);
        } else {
            left->real /= RValueToReal(right);
        }
        break;
    case ValueKind_String: {
        const double dividend = RValueToReal(left);
        // Both operands are converted before BecomeNumber drops left's string, so a string divided
        // by itself is still read whole.
        BecomeNumber(left, dividend / RValueToReal(right));
        break;
    }
    case ValueKind_Int32: DivideInt32(left, right, rightKind); break;
    case ValueKind_Int64:
        if (rightKind == ValueKind_Ptr) {
            RValueTypeError("/=", left, right);
        } else {
            DivideInt64(left, right, rightKind);
        }
        break;
    default: RValueTypeError("/=", left, right); break;
    }
    return left;
}

RValue* RValueModAssign(RValue* left, const RValue* right)
{
    const uint32_t rightKind = RValueKind(right);
    const uint32_t leftKind = RValueKind(left);
    const bool modulable = IsNumberOrBool(leftKind) || leftKind == ValueKind_String || leftKind == ValueKind_Int32 ||
                           leftKind == ValueKind_Int64;
    // Unsupported pairs are refused here, so the switch's default case can only mean a number or
    // bool. A pointer on the right is let through when left is a string.
    if (!modulable || (rightKind == ValueKind_Ptr && leftKind != ValueKind_String)) {
        RValueTypeError("%=", left, right);
        return left;
    }
    switch (leftKind) {
    case ValueKind_String: {
        const double divisor = CheckedModDivisor(right);
        BecomeNumber(left, std::fmod(RValueToReal(left), divisor));
        break;
    }
    case ValueKind_Int32: ModInt32(left, right, rightKind); break;
    case ValueKind_Int64: ModInt64(left, right, rightKind); break;
    default: {
        const double divisor = CheckedModDivisor(right);
        left->real = std::fmod(left->real, divisor);
        break;
    }
    }
    return left;
}
