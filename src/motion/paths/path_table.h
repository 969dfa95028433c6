// The game's paths as far as instances follow them: a path's length and its point and speed
// factor at a position. Until the path reader is built the table holds whatever the program (or
// a test) puts in it, and a path is the straight segments between its points. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
    float x = 0;
    float y = 0;
    float speed = 100;  // the speed factor: 100 moves at the path speed
};

class CPath {
public:
    float GetLength() const;
    // The point at `position` (0 the start, 1 the end) with its speed factor.
    PathPoint GetPosition(float position) const;

    std::vector<PathPoint> points;
};

struct PathTable {
    CPath* const* paths = nullptr;  // an entry may be null: no path at that index
    int32_t count = 0;
};

extern PathTable Paths;

CPath* Path_Get(int32_t index);
