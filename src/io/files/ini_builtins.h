// The ini_* builtins over one current ini, which ini_open or ini_open_from_string makes and
// ini_close writes back (when changed) and ends. Main thread only.
#pragma once

// Registers ini_open_from_string to ini_section_delete, in that order.
void IniBuiltins_Register();
// Game end: the current ini is written when changed, then forgotten.
void IniBuiltins_CloseCurrent();
