// Small builders for values in the core tests.
#pragma once

#include "core/text/shared_text.h"
#include "core/values/value.h"

inline RValue MakeValue(uint32_t kind, int64_t payload = 0, uint32_t flags = 0)
{
    RValue value;
    value.i64 = payload;
    value.flags = flags;
    value.kind = kind;
    return value;
}

inline RValue MakeNumber(double number)
{
    RValue value = MakeValue(ValueKind_Number);
    value.real = number;
    return value;
}

inline RValue MakeInt32(int32_t number)
{
    RValue value = MakeValue(ValueKind_Int32);
    value.i32 = number;
    return value;
}

// A bool keeps its truth as a double in real, so tests can build bools holding 0.25, 2 or NaN.
inline RValue MakeBool(double truth)
{
    RValue value = MakeNumber(truth);
    value.kind = ValueKind_Bool;
    return value;
}

inline RValue MakePointerValue(uint32_t kind, void* pointer, uint32_t flags = 0)
{
    RValue value = MakeValue(kind, 0, flags);
    value.ptr = pointer;
    return value;
}

// The caller owns the text and gives it back with RValueRelease. A null argument makes a text
// record without characters.
inline RValue MakeString(const char* text)
{
    RValue value = MakeValue(ValueKind_Undefined);
    RValueInitString(&value, text);
    return value;
}

// Needs a text record, which MakeValue(ValueKind_String) does not provide.
inline int32_t CountOf(const RValue& value) { return value.text->referenceCount.load(); }
