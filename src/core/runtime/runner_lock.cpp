#include "core/runtime/runner_lock.h"

constinit CriticalSection RunnerLock;
