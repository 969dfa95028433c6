/*
 * Tests a four-cornered box for overlap with other shapes by looking for a separating axis. Each
 * test takes edge normals as axes, projects both shapes onto them and answers false at the first
 * axis where the projections part. Opposite edges are parallel, so edges 0 and 1 supply all of a
 * box's axes.
 */
#include "script/instances/oriented_box.h"

#include <algorithm>
#include <cmath>

namespace {

struct Span {
    float low;
    float high;
};

Span Project(const float* xs, const float* ys, int count, float axisX, float axisY)
{
    Span span{xs[0] * axisX + ys[0] * axisY, xs[0] * axisX + ys[0] * axisY};
    for (int i = 1; i < count; ++i) {
        const float p = xs[i] * axisX + ys[i] * axisY;
        span.low = std::min(span.low, p);
        span.high = std::max(span.high, p);
    }
    return span;
}

// Strict comparisons: spans that only touch are not apart, so shapes sharing an edge intersect.
bool Apart(const Span& a, const Span& b) { return a.high < b.low || b.high < a.low; }

// The normal of edge i of the box.
void Normal(const OrientedBox& box, int i, float& axisX, float& axisY)
{
    // The normal keeps the edge's length, which is harmless while both spans are projected on the
    // same axis.
    const int j = (i + 1) % 4;
    axisX = -(box.y[j] - box.y[i]);
    axisY = box.x[j] - box.x[i];
}

}  // namespace

OrientedBox OrientedBox::FromRectangle(float x1, float y1, float x2, float y2)
{
    // Consecutive corners must share an edge, as Normal relies on it: (0, 0, 4, 2) gives normals
    // (0, 4) and (-2, 0).
    return {{x1, x2, x2, x1}, {y1, y1, y2, y2}};
}

bool OrientedBox::IntersectsBox(const OrientedBox& other) const
{
    for (const OrientedBox* box : {this, &other}) {
        for (int i = 0; i < 2; ++i) {
            float ax;
            float ay;
            Normal(*box, i, ax, ay);
            if (Apart(Project(x, y, 4, ax, ay), Project(other.x, other.y, 4, ax, ay))) return false;
        }
    }
    return true;
}

bool OrientedBox::ContainsPoint(float px, float py) const
{
    for (int i = 0; i < 2; ++i) {
        float ax;
        float ay;
        Normal(*this, i, ax, ay);
        const Span span = Project(x, y, 4, ax, ay);
        const float p = px * ax + py * ay;
        // A point on an edge is outside, and a box without area contains nothing.
        if (!(p > span.low && p < span.high)) return false;
    }
    return true;
}

bool OrientedBox::IntersectsLine(float x1, float y1, float x2, float y2) const
{
    const float sx[2] = {x1, x2};
    const float sy[2] = {y1, y2};
    for (int i = 0; i < 2; ++i) {
        float ax;
        float ay;
        Normal(*this, i, ax, ay);
        if (Apart(Project(x, y, 4, ax, ay), Project(sx, sy, 2, ax, ay))) return false;
    }
    // The segment's own normal catches a slanted segment that passes a corner while overlapping on
    // both box axes.
    const float ax = -(y2 - y1);
    const float ay = x2 - x1;
    return !Apart(Project(x, y, 4, ax, ay), Project(sx, sy, 2, ax, ay));
}

// A zero radius would divide by zero: such an ellipse is tested as its degenerate rectangle.
bool OrientedBox::IntersectsEllipse(float centreX, float centreY, float radiusX, float radiusY) const
{
    if (radiusX == 0 || radiusY == 0)
        return IntersectsBox(FromRectangle(centreX - radiusX, centreY - radiusY, centreX + radiusX, centreY + radiusY));
    // Scaling x turns the ellipse into a circle: radii 4 and 2 give stretch 0.5 and radius 2.
    const float stretch = std::fabs(radiusY / radiusX);
    const float radius = std::fabs(radiusY);
    OrientedBox scaled = *this;
    for (float& each : scaled.x) each *= stretch;
    const float cx = centreX * stretch;
    for (int i = 0; i < 2; ++i) {
        float ax;
        float ay;
        Normal(scaled, i, ax, ay);
        const float length = std::sqrt(ax * ax + ay * ay);
        // The radius is a distance, so the axis needs unit length; a zero-length edge has no
        // direction to test.
        if (length == 0) continue;
        ax /= length;
        ay /= length;
        const float c = cx * ax + centreY * ay;
        if (Apart(Project(scaled.x, scaled.y, 4, ax, ay), {c - radius, c + radius})) return false;
    }
    return true;
}
