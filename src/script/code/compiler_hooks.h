// The builtins the script compiler turns language constructs into ("@@NewObject@@" for a struct
// literal, "@@new@@", "@@throw@@", "@@typeof@@" and the others framed by "@@", so that no script
// can name them), the test and debug builtins registered beside them, and
// exception_unhandled_handler. Compiled code and the VM call them by table index like any builtin.
// Main thread only.
#pragma once

// Registers every builtin of this file, in the builtin table's order of the "Kiwa.." module.
void CompilerHooks_Register();
