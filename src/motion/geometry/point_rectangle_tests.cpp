/*
 * Tests points and rectangles against rectangles, circles and triangles, and registers the tests
 * as script builtins. Each builtin reads its arguments as floats through A, calls the matching
 * function and stores the answer as a real. Point tests answer yes or no; rectangle tests answer 0
 * for apart, 1 when the first rectangle lies wholly inside the other shape and 2 for other
 * overlaps.
 */
#include "motion/geometry/point_rectangle_tests.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"

#include <algorithm>
#include <cmath>

// Solves p - p1 = v * a + u * b for the edges a and b leaving the first corner, and wants both
// weights non-negative with a sum below 1. For (0,0), (4,0), (0,4) the point (1,1) gives u = v =
// 0.25 and is inside, while (2,2) gives 0.5 + 0.5 = 1 and is outside: the edge opposite the first
// corner does not count.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float eax = x2 - x1, eay = y2 - y1;
    const float ebx = x3 - x1, eby = y3 - y1;
    const float epx = px - x1, epy = py - y1;
    const float aa = eax * eax + eay * eay;
    const float ab = eax * ebx + eay * eby;
    const float bb = ebx * ebx + eby * eby;
    const float ap = eax * epx + eay * epy;
    const float bp = ebx * epx + eby * epy;
    const float inv = 1.0f / (aa * bb - ab * ab);
    const float u = (aa * bp - ap * ab) * inv;
    const float v = (bb * ap - ab * bp) * inv;
    // A degenerate triangle makes inv infinite and u, v NaN or infinite: every test below fails.
    return u >= 0 && v >= 0 && u + v < 1;
}

// The axis need not have unit length as long as both ranges being compared use the same one. The
// first point seeds both ends.
ProjectedRange ProjectPointsOnAxis(const float* points, int count, float axisX, float axisY)
{
    ProjectedRange range{};
    for (int i = 0; i < count; ++i) {
        const float p = points[2 * i] * axisX + points[2 * i + 1] * axisY;
        if (i == 0) {
            range = {p, p};
        } else if (p < range.min) {
            range.min = p;
        } else if (p > range.max) {
            range.max = p;
        }
    }
    return range;
}

// Borders count as inside. The corners must be ordered, since with x1 > x2 no point can pass.
bool PointInRectangle(float px, float py, float x1, float y1, float x2, float y2)
{
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

bool PointInCircle(float px, float py, float cx, float cy, float r)
{
    const float dx = px - cx, dy = py - cy;
    return std::sqrt(dx * dx + dy * dy) <= r;
}

namespace {

struct Rect {
    float x1, y1, x2, y2;

    bool Holds(float px, float py) const { return PointInRectangle(px, py, x1, y1, x2, y2); }
};

Rect Normalised(float x1, float y1, float x2, float y2)
{
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

bool HoldsACornerOf(const Rect& holder, const Rect& r)
{
    return holder.Holds(r.x1, r.y1) || holder.Holds(r.x2, r.y1) || holder.Holds(r.x1, r.y2) ||
           holder.Holds(r.x2, r.y2);
}

// A point made of one rectangle's x and the other's y lying in both: the rectangles cross.
bool Crossing(const Rect& s, const Rect& d)
{
    // Needed for a plus shape, where neither holds a corner of the other: s = (0,4)-(10,6) and d =
    // (4,0)-(6,10) meet at (4,4), made of d's x and s's y.
    for (float x : {d.x1, d.x2}) {
        for (float y : {s.y1, s.y2}) {
            if (s.Holds(x, y) && d.Holds(x, y)) return true;
        }
    }
    for (float x : {s.x1, s.x2}) {
        for (float y : {d.y1, d.y2}) {
            if (s.Holds(x, y) && d.Holds(x, y)) return true;
        }
    }
    return false;
}

}  // namespace

int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2)
{
    const Rect s = Normalised(sx1, sy1, sx2, sy2);
    const Rect d = Normalised(dx1, dy1, dx2, dy2);
    if (d.Holds(s.x1, s.y1) && d.Holds(s.x2, s.y1) && d.Holds(s.x1, s.y2) && d.Holds(s.x2, s.y2)) return 1;
    if (HoldsACornerOf(d, s) || HoldsACornerOf(s, d) || Crossing(s, d)) return 2;
    return 0;
}

int RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r)
{
    // Clamping the centre to the rectangle finds its nearest point, which needs sx1 <= sx2 and sy1
    // <= sy2. For (0,0)-(10,10) and a circle at (13,5) with r = 3, nx is -3 and ny is 0, so 9 > 9
    // fails and touching counts as overlap.
    const float nx = std::min(sx2, std::max(sx1, cx)) - cx;
    const float ny = std::min(sy2, std::max(sy1, cy)) - cy;
    const float rr = r * r;
    if (nx * nx + ny * ny > rr) return 0;
    auto within = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rr; };
    return within(sx1, sy1) && within(sx2, sy1) && within(sx2, sy2) && within(sx1, sy2) ? 1 : 2;
}

int RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2, float x3,
                        float y3)
{
    const float corners[8] = {sx1, sy1, sx2, sy1, sx2, sy2, sx1, sy2};
    int inside = 0;
    for (int i = 0; i < 4; ++i) {
        if (PointInTriangle(corners[2 * i], corners[2 * i + 1], x1, y1, x2, y2, x3, y3)) ++inside;
    }
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    const float triangle[6] = {x1, y1, x2, y2, x3, y3};
    // Separating axes: the two rectangle directions and a normal to each triangle edge. A gap on
    // one of them proves the shapes apart; no gap means overlap even though no corner was inside,
    // as when the triangle lies within the rectangle.
    const float axes[5][2] = {{0, 1}, {1, 0}, {-(y2 - y1), x2 - x1}, {-(y3 - y2), x3 - x2}, {-(y1 - y3), x1 - x3}};
    for (const auto& axis : axes) {
        const ProjectedRange r = ProjectPointsOnAxis(corners, 4, axis[0], axis[1]);
        const ProjectedRange t = ProjectPointsOnAxis(triangle, 3, axis[0], axis[1]);
        // Ranges that only touch count as apart here: a rectangle ending at x = 4 and a triangle
        // starting there give 4 <= 4.
        if (r.max <= t.min || t.max <= r.min) return 0;
    }
    return 2;
}

namespace {

float A(const RValue* args, int i) { return ArgFloat(args, i); }

void F_PointInRectangle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(PointInRectangle(A(args, 0), A(args, 1), A(args, 2), A(args, 3), A(args, 4), A(args, 5)));
}

void F_PointInCircle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(PointInCircle(A(args, 0), A(args, 1), A(args, 2), A(args, 3), A(args, 4)));
}

void F_PointInTriangle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(PointInTriangle(A(args, 0), A(args, 1), A(args, 2), A(args, 3), A(args, 4), A(args, 5),
                                         A(args, 6), A(args, 7)));
}

void F_RectangleInRectangle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(RectangleInRectangle(A(args, 0), A(args, 1), A(args, 2), A(args, 3), A(args, 4), A(args, 5),
                                              A(args, 6), A(args, 7)));
}

void F_RectangleInCircle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(
        RectangleInCircle(A(args, 0), A(args, 1), A(args, 2), A(args, 3), A(args, 4), A(args, 5), A(args, 6)));
}

void F_RectangleInTriangle(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(RectangleInTriangle(A(args, 0), A(args, 1), A(args, 2), A(args, 3), A(args, 4), A(args, 5),
                                             A(args, 6), A(args, 7), A(args, 8), A(args, 9)));
}

}  // namespace

void GeometryTests_RegisterBuiltins()
{
    // The last number matches the arguments the wrapper reads, and the wrappers index args without
    // checking a count: rectangle_in_triangle reads up to index 9, hence 10.
    Builtin_Register("point_in_rectangle", F_PointInRectangle, 6);
    Builtin_Register("point_in_circle", F_PointInCircle, 5);
    Builtin_Register("point_in_triangle", F_PointInTriangle, 8);
    Builtin_Register("rectangle_in_rectangle", F_RectangleInRectangle, 8);
    Builtin_Register("rectangle_in_circle", F_RectangleInCircle, 7);
    Builtin_Register("rectangle_in_triangle", F_RectangleInTriangle, 10);
}
