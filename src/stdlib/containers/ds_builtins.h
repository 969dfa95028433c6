// Registration of the ds_* builtins of the "DS.." module.
#pragma once

// ds_set_precision and ds_exists, then the stack, queue, list, map, priority and grid families.
void Ds_RegisterBuiltins();
