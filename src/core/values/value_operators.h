// The compound-assignment operators through which compiled game code does arithmetic on values of
// any kind. Each changes its left operand (or destination) in place and returns it; the operand
// kinds decide the result kind: numbers and bools stay doubles, int32 and int64 keep integer
// arithmetic where both sides allow it, strings concatenate or repeat, anything else is a type
// error. Integer arithmetic wraps; a division or remainder by zero is reported and never carried
// out, and the minimum divided by -1 gives the minimum (remainder 0). Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

RValue* RValueIncrement(RValue* value);

// The general path of an inline operator: it works on copies written back on every exit, so the
// caller's value can stay in registers on the inline path.
inline RValue* RValueAssignOnCopies(RValue* (*any)(RValue*, const RValue*), RValue* left, const RValue* right)
{
    RValue held = *left;
    const RValue heldRight = *right;
    const RValueWriteBack back{left, &held};
    any(&held, &heldRight);
    return left;
}

// Every pair of kinds; RValueAddAssign adds two plain numbers inline and passes the rest here.
RValue* RValueAddAssignAny(RValue* left, const RValue* right);
// Inline because counters and sums of game code add a number to a number on every pass.
inline RValue* RValueAddAssign(RValue* left, const RValue* right)
{
    if (((left->kind | right->kind) & ValueKindMask) != ValueKind_Number) [[unlikely]]
        return RValueAssignOnCopies(RValueAddAssignAny, left, right);
    left->real += right->real;
    return left;
}
// Every kind; RValueAddAssignInt steps a plain number inline, as loop counters are.
RValue* RValueAddAssignIntAny(RValue* left, int32_t right);
inline RValue* RValueAddAssignInt(RValue* left, int32_t right)
{
    if (left->kind != ValueKind_Number) [[unlikely]] {
        RValue held = *left;
        const RValueWriteBack back{left, &held};
        RValueAddAssignIntAny(&held, right);
        return left;
    }
    left->real += right;
    return left;
}
// Every pair of kinds; RValueSubAssign subtracts a plain number from a plain number inline.
RValue* RValueSubAssignAny(RValue* left, const RValue* right);
inline RValue* RValueSubAssign(RValue* left, const RValue* right)
{
    if (((left->kind | right->kind) & ValueKindMask) != ValueKind_Number) [[unlikely]]
        return RValueAssignOnCopies(RValueSubAssignAny, left, right);
    left->real -= right->real;
    return left;
}
RValue* RValueMulAssign(RValue* left, const RValue* right);
RValue* RValueDivAssign(RValue* left, const RValue* right);
RValue* RValueModAssign(RValue* left, const RValue* right);

// Initialises `destination` as a copy of `source` plus a single-precision number.
RValue* RValueAddNumber(RValue* destination, const RValue* source, float number);

// Reports "invalid type for <operator> lhs=... rhs=..." with both operands' texts and kinds.
void RValueTypeError(const char* operatorText, const RValue* left, const RValue* right);
