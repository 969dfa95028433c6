// Which objects care about an event, worked out in advance from the event maps: the per-event
// object lists (15 types x 256 subtypes, each the ascending indices of the objects whose map holds
// the event, inherited ones included) and the collision-pair set. Rebuilt at game start and after
// scripts change events or parents; freed at shutdown. Main thread only.
// Invariant: a list's storage survives rebuilds; a rebuild only refills it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr int32_t ObjectListTypes = 15;
constexpr int32_t ObjectListSubtypes = 256;

void ObjectLists_Rebuild();
void ObjectLists_Free();

// The objects listed for (type, subtype); empty outside the table.
std::span<const int32_t> ObjectLists_Get(int32_t type, int32_t subtype);

// Sets flag 0x8 on every object with a collision event or targeted by one, and fills the pair set
// when managed or physics objects (or the header's option bit 57) call for it.
void CreateColPairs();

// The pair keys (max << 32) | min in the order they were first inserted.
const std::vector<uint64_t>& CollisionPairs_Keys();
bool CollisionPairs_Contains(int32_t a, int32_t b);
