// Registration of the ds_* builtins of the "DS.." module.
#pragma once

// ds_set_precision and ds_exists, then the families of each container kind. The stack, queue,
// list, map and priority families come before the grid family as they are built.
void Ds_RegisterBuiltins();
