#include "motion/paths/path_table.h"

#include <cmath>

PathTable Paths;

CPath* Path_Get(int32_t index) { return index < 0 || index >= Paths.count ? nullptr : Paths.paths[index]; }

namespace {

float SegmentLength(const PathPoint& a, const PathPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

float CPath::GetLength() const
{
    float length = 0;
    for (size_t i = 1; i < points.size(); ++i) length += SegmentLength(points[i - 1], points[i]);
    return length;
}

PathPoint CPath::GetPosition(float position) const
{
    if (points.empty()) return {};
    float remaining = GetLength() * position;
    for (size_t i = 1; i < points.size(); ++i) {
        const PathPoint& a = points[i - 1];
        const PathPoint& b = points[i];
        const float length = SegmentLength(a, b);
        if (remaining <= length && length > 0) {
            const float t = remaining / length;
            return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.speed + (b.speed - a.speed) * t};
        }
        remaining -= length;
    }
    return points.back();
}
