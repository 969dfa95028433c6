#include "core/script.h"

int32_t Script_FindIndexByFullName(const char*) { return -1; }
