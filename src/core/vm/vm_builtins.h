// The builtins the VM provides: debug_get_callstack. Registered at start-up with the "Misc.."
// module.
#pragma once

void VM_RegisterBuiltins();
