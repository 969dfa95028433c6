// The check of a value that names a script for a drawing hook (layer begin and end scripts).
#pragma once

struct RValue;

// Reports "%s :: invalid script reference" unless the value is a number, a bool or a callable
// method.
void ValidateScriptRef(const RValue* value, const char* name);
