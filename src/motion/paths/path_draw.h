// Drawing a path as a line strip in the draw colour. The path sampling is not built yet, so a
// path draws nothing. Main thread only.
#pragma once

class CPath;

// With `absolute` the path lies at its own coordinates, else its start point is moved to (x, y).
void Path_Draw(const CPath* path, float x, float y, bool absolute);
