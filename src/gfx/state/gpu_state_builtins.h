// The gpu_* builtins: scripts read and set the pending render and sampler states, push and pop
// them, and exchange the whole state as a ds_map of 98 keys. Every change is a pending value of
// RenderStates, applied before the next draw. Registered by the 3D module with the new runtime;
// main thread only.
#pragma once

// Registers gpu_set_blendenable to gpu_set_state in the module's order.
void GpuState_Register();
