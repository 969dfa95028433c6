// The check of a value that names a script for a drawing hook (layer begin and end scripts).
#pragma once

struct RValue;

// Reports "%s :: invalid script reference" and answers false unless the value is a number, a bool
// or a callable method.
bool ValidateScriptRef(const RValue* value, const char* name);
