// The paths' names, for the asset lookups and path_get_name. Main thread only.
#pragma once

#include <cstdint>

bool Path_IndexValid(int32_t index);
// The first path whose name equals `name` byte for byte, or -1.
int32_t Path_Find(const char* name);
// The path's name; "<undefined>" for a missing path.
const char* Path_GetName(int32_t index);
