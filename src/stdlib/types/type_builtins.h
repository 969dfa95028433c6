// The builtins that test and convert a value's kind: the is_ tests (numbers 1 or 0), typeof and
// the conversions real, bool, int64 and ptr. The is_ tests that name one kind compare the whole
// kind word, so a value carrying container marks in its top byte tests false. Main thread only.
#pragma once

// is_bool .. kwAsm, in the maths module's order.
void Type_RegisterKindTests();
// is_method, is_nan, is_infinity, typeof.
void Type_RegisterValueTests();
// real, bool.
void Type_RegisterNumberConversions();
// int64, ptr.
void Type_RegisterIntegerConversions();
