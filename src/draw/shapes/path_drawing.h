// What draw_path asks of the paths, which lie above the drawing: motion/paths/path_draw.cpp
// defines it. Main thread only.
#pragma once

#include <cstdint>

// Draws path `index` as Path_Draw does; false, drawing nothing, when no path has that index.
bool Path_DrawIndex(int32_t index, float x, float y, bool absolute);
