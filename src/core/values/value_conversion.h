// Conversions of a value of any kind to a C number, bool or pointer, with the error texts of each
// conversion, and the readers of numbers from texts that the string rows use. An error goes
// through ScriptError and, when the report returns, the conversion gives the stated result.
// Texts are read without the locale. Main thread only (errors and object conversions).
#pragma once

#include "core/text/number_truncation.h"
#include "core/values/value.h"

#include <cstdint>

// strtod from the start of the text (trailing text ignored); failing that, after a leading "ref ".
// True when at least one character was read; the number is 0 then.
bool TextToNumber(const char* text, double* number);
// A number read as above is true above 0.5; else "true" or "false" in any case.
bool TextToBool(const char* text, bool* truth);
// Base 10, saturating at the type's limits; true when at least one character was read.
bool TextToInt32(const char* text, int32_t* number);
bool TextToInt64(const char* text, int64_t* number);

// The strict readers of the operators and comparisons: the readers above, and on failure *failed
// set and, with `report`, "unable to convert string \"%s\" to float" (int64, bool) reported.
double RValue_ToFloatStrict(const char* text, bool report, bool* failed);
int64_t RValue_ToInt64Strict(const char* text, bool report, bool* failed);
bool RValue_ToBoolStrict(const char* text, bool report, bool* failed);

// Every kind; RValueToReal takes a plain number's payload inline and passes the rest here.
double RValueToRealAny(const RValue* value);
// Inline because compiled code tests and converts numbers in every statement.
inline double RValueToReal(const RValue* value)
{
    return RValueKind(value) == ValueKind_Number ? value->real : RValueToRealAny(value);
}
// Every kind; RValueToInt32 truncates a plain number inline and passes the rest here, as a copy:
// a loop counter converted is then never addressed by a call, and stays in registers.
int32_t RValueToInt32Any(RValue value);
// Inline because compiled code turns every cell index and handle into an integer this way.
inline int32_t RValueToInt32(const RValue* value)
{
    return RValueKind(value) == ValueKind_Number ? TruncateToInt32(value->real) : RValueToInt32Any(*value);
}
int64_t RValueToInt64(const RValue* value);
// Strict: a number is true above 0.5, with no epsilon (the truth test of compiled code differs).
bool RValueToBool(const RValue* value);
// A pointer, or an integer, in 64 bits; a text is read as hexadecimal.
int64_t RValueToPtr(const RValue* value);
