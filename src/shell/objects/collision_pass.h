// The per-step collision pass: the instances queued since the last pass find their candidates in
// the collision tree, the pairs whose objects have a collision event either way are kept, and
// each pair gets its precise test, the solid response and both events. While a rollback game
// runs, the managed objects' pairs are tested by brute force afterwards. Main thread, in the tick.
#pragma once

#include <cstdint>

class CInstance;

struct CollisionPair {
    CInstance* first;
    CInstance* second;
};

// The last pass's figures, kept for whoever explains its cost.
struct CollisionPassCounters {
    int32_t treeHits = 0;  // candidates the search phase examined
    int32_t pairs = 0;     // pairs kept for handling
    int32_t collided = 0;  // pairs that collided
};

extern CollisionPassCounters CollisionPassStats;

void Collision_StepPass();
// The tree search's callback: keeps (self, candidate) when either object has the collision event.
bool Collision_AddPairCallback(CInstance* candidate, void* self);
void Collision_ProcessPair(const CollisionPair& pair);
