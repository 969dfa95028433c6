#include "motion/paths/path_names.h"

#include "motion/paths/path_table.h"

bool Path_IndexValid(int32_t index) { return Path_Get(index) != nullptr; }

int32_t Path_FindByName(const char*) { return -1; }

const char* Path_GetName(int32_t) { return nullptr; }
