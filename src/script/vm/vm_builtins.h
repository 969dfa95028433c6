// The VM's builtin, registered with the miscellaneous module.
#pragma once

#include "core/builtins/builtin_function_table.h"

// debug_get_callstack: an array of the newest trace frames (at most the argument, 100 without
// one) as "name:line" texts (the name alone for a frame without line), ending in the number 0.
void F_DebugGetCallstack(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
