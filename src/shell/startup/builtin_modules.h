// Registration of every builtin module, in the fixed order that the builtin table keeps (lookup
// by name answers the first match). The game header reader calls InitVSLFunctions in the first
// loader pass. Each module's registration functions are filled in as its builtins are built.
#pragma once

// Prints each module's trace text, then runs its registration functions; "Fini" ends the line. Once
// per builtin table: a call that finds the table it filled still in place does nothing.
void InitVSLFunctions();
