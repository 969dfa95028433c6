// Every benchmark runs with the memory manager's pools on, as the runner turns them on before
// anything else runs: without them every block takes the large-block path the runner never takes.
#include "core/memory/memory_manager.h"

namespace {

struct PoolsOn {
    PoolsOn() { MemoryManager_Init(); }
};

[[gnu::init_priority(101)]] const PoolsOn poolsOn;

}  // namespace
