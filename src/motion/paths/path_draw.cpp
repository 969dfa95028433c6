#include "motion/paths/path_draw.h"

#include "draw/shapes/path_drawing.h"
#include "motion/paths/path_table.h"

void Path_Draw(const CPath*, float, float, bool) {}

bool Path_DrawIndex(int32_t index, float x, float y, bool absolute)
{
    const CPath* path = Path_Get(index);
    if (path == nullptr) return false;
    Path_Draw(path, x, y, absolute);
    return true;
}
