// The global runner lock: the frame driver holds it for each tick, and extension callbacks take
// it to touch runner data from their own threads. It is constant-initialised, so it exists before
// start-up, and it is the only lock of its kind.
#pragma once

#include "platform/system/critical_section.h"

extern constinit CriticalSection Run_RunnerLock;
