// The names of the game's timelines, for messages and the asset lookups. Until the timeline
// reader is built no timeline carries a name, so no name finds one. Main thread only.
#pragma once

#include <cstdint>

// The timeline's name, or "<undefined>" when there is no such timeline.
const char* TimeLine_GetName(int32_t index);
bool TimeLine_IndexValid(int32_t index);
// The first timeline of that name, or -1.
int32_t TimeLine_FindByName(const char* name);
