// debug_event(text [, quiet]): the script's door to the runner's diagnostics. A text that begins
// with one of the command words dumps the memory figures, counts the live entries of every table,
// reads the process's memory use or switches a diagnostic flag; every text is queued for the
// debugger when the game allows it. The result is a new struct of the figures the command
// produced, empty for the others. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

void F_DebugEvent(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
