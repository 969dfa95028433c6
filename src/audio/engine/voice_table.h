// The voice table and the engine's source array beneath it: voice i plays through source i.
#pragma once

struct CNoise;

// A new voice appended to the table, or null when the table holds the voice limit.
CNoise* Audio_AddVoice();
// The audio layer's id of the engine's source at an index, and how many sources there are.
int Audio_SourceId(int sourceIndex);
int Audio_SourceCount();
