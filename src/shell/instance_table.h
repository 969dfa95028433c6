// The instances of the current room in list order and the map from instance ids to instances.
// The room's own lists, the pending arrays of a pass and the iterator over targets come with the
// room and instance lifecycle; until then the room's instances are added and removed here.
// Invariant: every listed instance is in the id map under its id, and nothing else is.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

// Appends to the room's list and enters the id; an id already entered is replaced.
void InstanceTable_Add(CInstance* instance);
void InstanceTable_Remove(CInstance* instance);
void InstanceTable_Clear();

// The current room's instances, in list order.
const std::vector<CInstance*>& Room_Instances();

// Null for an id no instance has (and for any negative id).
CInstance* Instance_FindById(int32_t id);
