#include "motion/physics/physics_polygon.h"

#include <cmath>

namespace {

constexpr const char* kCountCheck = "3 <= count && count <= b2_maxPolygonVertices";
constexpr const char* kAreaCheck = "area > b2_epsilon";

bool Finite(b2Vec2 point) { return std::isfinite(point.x) && std::isfinite(point.y); }

// The points apart from those closer than half the linear slop to one kept before them.
int32_t Weld(const b2Vec2* points, int32_t count, b2Vec2* kept)
{
    constexpr float weld = 0.5f * b2_linearSlop;
    int32_t unique = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool apart = true;
        for (int32_t j = 0; j < unique && apart; ++j) apart = !(b2DistanceSquared(points[i], kept[j]) < weld * weld);
        if (apart) kept[unique++] = points[i];
    }
    return unique;
}

// The gift-wrapped hull from the rightmost (then lowest) point, as indices into `points`; -1 when
// the walk does not close within the vertex limit or its arithmetic leaves the finite numbers.
int32_t Hull(const b2Vec2* points, int32_t count, int32_t* hull)
{
    int32_t first = 0;
    for (int32_t i = 1; i < count; ++i) {
        const float x = points[i].x;
        if (x > points[first].x || (x == points[first].x && points[i].y < points[first].y)) first = i;
    }
    int32_t size = 0;
    for (int32_t at = first;;) {
        if (size == b2_maxPolygonVertices) return -1;
        hull[size] = at;
        int32_t next = 0;
        for (int32_t j = 1; j < count; ++j) {
            if (next == at) {
                next = j;
                continue;
            }
            const b2Vec2 r = points[next] - points[hull[size]];
            const b2Vec2 v = points[j] - points[hull[size]];
            const float c = b2Cross(r, v);
            if (!std::isfinite(c) || !std::isfinite(v.LengthSquared()) || !std::isfinite(r.LengthSquared())) return -1;
            if (c < 0.0f) next = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) next = j;
        }
        ++size;
        at = next;
        if (next == first) return size;
    }
}

// The hull's area as the library sums it for the centroid: triangles fanned from its first vertex.
float HullArea(const b2Vec2* points, const int32_t* hull, int32_t size)
{
    const b2Vec2 origin = points[hull[0]];
    float area = 0.0f;
    for (int32_t i = 0; i < size; ++i) {
        const b2Vec2 e1 = points[hull[i]] - origin;
        const b2Vec2 e2 = (i + 1 < size ? points[hull[i + 1]] : points[hull[0]]) - origin;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

}  // namespace

const char* PhysicsPolygon_RefusedCheck(const b2Vec2* points, int32_t count)
{
    if (count < 3 || count > b2_maxPolygonVertices) return kCountCheck;
    for (int32_t i = 0; i < count; ++i)
        if (!Finite(points[i])) return kAreaCheck;
    b2Vec2 kept[b2_maxPolygonVertices];
    const int32_t unique = Weld(points, count, kept);
    if (unique < 3) return kCountCheck;
    int32_t hull[b2_maxPolygonVertices];
    const int32_t size = Hull(kept, unique, hull);
    // A hull of fewer than three vertices (the points on one line) has no area.
    if (size < 3) return kAreaCheck;
    const float area = HullArea(kept, hull, size);
    // An area past the finite numbers would make the library's mass of the shape NaN.
    return area > b2_epsilon && std::isfinite(area) ? nullptr : kAreaCheck;
}
