// Drawing a path as a line strip in the draw colour and alpha at the draw depth, one vertex per
// 4 units of length. Main thread only.
#pragma once

class CPath;

// With `absolute` the path lies at its own coordinates, else its start point is moved to (x, y).
void Path_Draw(const CPath& path, float x, float y, bool absolute);
