// Registration of the ds_* builtins of the "DS.." module.
#pragma once

// ds_set_precision and ds_exists, then the stack, queue, list and map families, the family that
// `afterMaps` registers (the device-bound maps, which live above the containers; none when null),
// and the priority and grid families: the order that gives each builtin its id.
void Ds_RegisterBuiltins(void (*afterMaps)() = nullptr);
