// The paths' names, for the asset lookups. Until the path reader is built no path carries a
// name, so no name finds a path. Main thread only.
#pragma once

#include <cstdint>

bool Path_IndexValid(int32_t index);
// The first path of that name, or -1.
int32_t Path_FindByName(const char* name);
// The path's name; null for a missing or unnamed path.
const char* Path_GetName(int32_t index);
