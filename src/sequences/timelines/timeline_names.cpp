/*
 * No name is known or found here; only validity is looked up, in the timeline table.
 */
#include "sequences/timelines/timeline_names.h"

#include "sequences/timelines/timeline_table.h"

const char* TimeLine_GetName(int32_t) { return "<undefined>"; }

bool TimeLine_IndexValid(int32_t index) { return TimeLine_Get(index) != nullptr; }

int32_t TimeLine_FindByName(const char*) { return -1; }
