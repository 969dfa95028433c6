// The object definitions as far as instance lookups need them: each object's name and parent.
// The full definitions (events, sprites, flags) come with the object reader; until then the
// loader, or a test, defines objects here. Main thread only.
#pragma once

#include <cstdint>

// Replaces any definition of that index; a parent of -1 means none.
void Object_Define(int32_t index, const char* name, int32_t parentIndex);
void Object_ClearTable();

bool Object_Exists(int32_t index);

// Null when the index names no object.
const char* Object_GetName(int32_t index);

// True when the object is the ancestor or one of its descendants (walking parents).
bool Object_IsOrDerivesFrom(int32_t objectIndex, int32_t ancestorIndex);
