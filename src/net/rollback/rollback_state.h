// What the instance and collision code needs of rollback games: whether one runs, and whether
// managed objects may change now, with the reason when not. The rollback session (shell/rollback)
// sets and clears them. Main thread only.
#pragma once

#include <cstdint>

// Set while a rollback game runs: from its creation or joining until it is left.
extern bool RollbackGameActive;
// Raised during draw and destroy events and before the rollback start event; while above 0,
// managed objects must not be created, changed or destroyed.
extern int32_t ManagedChangeNesting;
// Why managed objects may not change now; "No error" while they may.
extern const char* ManagedChangeReason;

// Locks managed objects for `reason` (a text that outlives the lock); unlocking lowers the count.
void ManagedChange_Lock(const char* reason);
void ManagedChange_Unlock();
