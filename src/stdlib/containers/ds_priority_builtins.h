// The ds_priority_* builtins: main thread only, no "DsMutex".
#pragma once

void DsPriority_RegisterBuiltins();
