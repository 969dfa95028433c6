// The names of the game's timelines, for messages and the asset lookups. Main thread only.
#pragma once

#include <cstdint>

// The timeline's name ("" for a nameless one), or "<undefined>" when there is no such timeline.
const char* TimeLine_GetName(int32_t index);
bool TimeLine_IndexValid(int32_t index);
// The first timeline, in id order, whose name is exactly `name`; -1 when none is.
int32_t TimeLine_FindByName(const char* name);
