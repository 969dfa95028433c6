// The builtins with which a game writes lines to the debug console, optionally with numbered
// placeholders; with the debugger link allowed each line is also queued for the debugger. Main
// thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

// Prints the value's text as one line: a string as it stands, anything else as scripts render
// it. A text over 1024 bytes goes out in pieces of 1023 bytes (cut at byte counts, so a piece may
// end inside a character), since the console cuts longer lines. The text is data, never a format.
void DebugPrintValue(const RValue* value);

// show_debug_message: a string with further arguments has its placeholders {0}, {1}, ... replaced
// by their texts; otherwise the first argument is printed. No argument prints nothing.
void F_ShowDebugMessage(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
// show_debug_message_ext: (format, array) prints the format filled from the array's elements.
void F_ShowDebugMessageExt(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
