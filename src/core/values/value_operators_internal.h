// Steps shared by the value operators (value_operators*.cpp only): how a left operand takes a
// result of another kind.
#pragma once

#include "core/values/value.h"

inline bool IsNumberOrBool(uint32_t kind) { return kind == ValueKind_Number || kind == ValueKind_Bool; }

// The kind word is rewritten; the flags (member attributes) stay as they were.
inline void SetNumberResult(RValue* value, double number)
{
    value->real = number;
    value->kind = ValueKind_Number;
}

inline void SetInt64Result(RValue* value, int64_t number)
{
    value->i64 = number;
    value->kind = ValueKind_Int64;
}

// A string operand that becomes a number drops its string first.
void BecomeNumber(RValue* value, double number);
