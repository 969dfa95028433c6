// The ds_map_* builtins (the ds_map_secure_* family apart). Each holds "DsMutex" for its whole
// run, releasing it on a script error too, because producer threads fill maps meanwhile.
#pragma once

void DsMap_RegisterBuiltins();
