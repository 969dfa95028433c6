#include "net/rollback/rollback_state.h"

bool RollbackGameActive = false;
int32_t ManagedChangeNesting = 0;
