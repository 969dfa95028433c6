// The time module's builtins: time sources by id, call_later and call_cancel, and the tempo
// conversions. Registered by the shell's "Time.." module at start-up.
#pragma once

void TimeSource_RegisterBuiltins();
