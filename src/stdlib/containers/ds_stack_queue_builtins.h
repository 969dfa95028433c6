// The ds_stack_* and ds_queue_* builtins: main thread only, no "DsMutex".
#pragma once

void DsStackQueue_RegisterBuiltins();
