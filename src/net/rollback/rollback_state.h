// What the instance and collision code needs of rollback games: whether one runs, and whether
// managed objects may change now. No rollback session is built yet, so neither is ever set by the
// runner itself. Main thread only.
#pragma once

#include <cstdint>

// Set while a rollback game runs: from its creation or joining until it is left.
extern bool RollbackGameActive;
// Raised during draw and destroy events and before the rollback start event; while above 0,
// managed objects must not be destroyed.
extern int32_t ManagedChangeNesting;
