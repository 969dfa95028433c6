// weak_ref_create, weak_ref_alive and weak_ref_any_alive: weak references to structs and
// instances, which the collector clears when their target is freed. Main thread only.
#pragma once

void WeakRef_RegisterBuiltins();
