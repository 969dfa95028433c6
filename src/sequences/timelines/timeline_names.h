// The names of the game's timelines, for messages. Until the timelines are built no index names
// one. Main thread only.
#pragma once

#include <cstdint>

// The timeline's name, or "<undefined>" when there is no such timeline.
const char* TimeLine_GetName(int32_t index);
