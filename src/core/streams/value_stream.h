// The compact byte form of a value in a buffer (saved instances and saved variables): the kind
// word, then the payload by kind, arrays element by element. Arrays nest at most 64 deep in both
// directions. Reading treats the bytes as outside input: counts are bounded by the bytes left, an
// unknown kind reads as undefined and a pointer as null. Main thread only.
#pragma once

#include "core/values/value.h"

class IBuffer;

// An array nested deeper than the limit, or inside itself, is refused with the script error "value
// nested too deeply to save"; when the report returns, it is written as undefined.
void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer);

// Makes `value` (whose old content is not released) the value read. False when the bytes end
// early or hold an impossible count or nesting; `value` is then a valid value holding what was
// read up to that point.
bool RValue_ReadFromBuffer(RValue* value, IBuffer* buffer);
