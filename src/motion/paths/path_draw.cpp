#include "motion/paths/path_draw.h"

void Path_Draw(const CPath*, float, float, bool) {}
