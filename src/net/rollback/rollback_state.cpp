/*
 * Holds the rollback flag and a nesting lock count, which surplus unlocks can't take below 0.
 */
#include "net/rollback/rollback_state.h"

bool RollbackGameActive = false;
int32_t ManagedChangeNesting = 0;
const char* ManagedChangeReason = "No error";

void ManagedChange_Lock(const char* reason)
{
    ManagedChangeReason = reason;
    ++ManagedChangeNesting;
}

void ManagedChange_Unlock()
{
    if (ManagedChangeNesting > 0) --ManagedChangeNesting;
}
