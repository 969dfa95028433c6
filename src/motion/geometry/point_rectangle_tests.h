// The point and rectangle geometry tests of the game module: whether a point lies in a rectangle,
// circle or triangle, and how a rectangle relates to a rectangle, circle or triangle. All in
// single precision, built without floating-point contraction, so that the answers on exact edges
// and vertices are the same on every machine.
#pragma once

struct ProjectedRange {
    float min;
    float max;
};

// Barycentric: points on the edges from the first vertex count, those on the edge between the
// second and third do not; a degenerate triangle contains nothing.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
// `points` holds x, y pairs.
ProjectedRange ProjectPointsOnAxis(const float* points, int count, float axisX, float axisY);

// Edges count; the corners are taken as given, so a rectangle given right-to-left holds nothing.
bool PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
bool PointInCircle(float px, float py, float cx, float cy, float r);
// 0 apart, 1 the source inside the destination, 2 overlapping.
int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
int RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
int RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2, float x3,
                        float y3);

// point_in_rectangle, point_in_circle, point_in_triangle and the three rectangle_in_* builtins.
void GeometryTests_RegisterBuiltins();
