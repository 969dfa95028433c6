// The ds_list_* builtins. Only ds_list_create and ds_list_clear hold "DsMutex"; the others are
// for the main thread.
#pragma once

void DsList_RegisterBuiltins();
