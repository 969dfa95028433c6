/*
 * Answers every lookup with -1 without reading the name.
 */
#include "core/extension.h"

int32_t Extension_FindFunctionId(const char*) { return -1; }
