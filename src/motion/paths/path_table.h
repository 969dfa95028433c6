// The game's paths by id: those read from the data file and those the game adds at run time.
// A path id is a slot index; a deleted path leaves its slot empty and new paths always go at the
// end, so an id never names a second path. Main thread only.
#pragma once

#include "motion/paths/path.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PathSlot {
    std::unique_ptr<CPath> path;  // null: an empty slot
    std::string name;
};

// A new empty path named "__newpath<id>"; its id.
int32_t Path_Add();
// A copy of path `id` named "__newpath<new id>"; -1, adding nothing, for a missing path.
int32_t Path_Duplicate(int32_t id);
// Copies path `source` into slot `target` (making a path there when it is empty); false for a
// missing source or a target outside the table, and an error for target = source.
bool Path_Assign(int32_t target, int32_t source);
// False for a missing path.
bool Path_Delete(int32_t id);
// Null for an id outside the table or an empty slot.
CPath* Path_Get(int32_t id);
// The number of slots, empty ones included.
int32_t Path_Count();
// The slot's name; null for an id outside the table or an empty slot.
const char* Path_SlotName(int32_t id);
// The table becomes `slots` (the data file's paths).
void Path_ReplaceAll(std::vector<PathSlot> slots);
void Path_FreeAll();
