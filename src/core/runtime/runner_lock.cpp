/*
 * Defines the global lock; constinit rejects an initialiser that needs run time.
 */
#include "core/runtime/runner_lock.h"

constinit CriticalSection Run_RunnerLock;
