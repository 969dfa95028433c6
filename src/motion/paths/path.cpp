/*
 * Keeps a path's control points and turns them into a polyline that can be sampled by distance.
 * Edits change the points or settings and then call Compute, which rebuilds the computed points
 * and the length from scratch; Clear resets them directly. GetPosition reads only the computed
 * points, so a change that skipped Compute would leave stale positions. Straight paths copy their
 * control points, while smooth ones go through ComputeCurve and SubdivideCurve, and both add
 * points through AddComputed, which measures the distances.
 */
#include "motion/paths/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A leg of at most 4 units (16 squared) is not split further.
constexpr float ShortLegSquared = 16;

PathPoint Midpoint(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

float SquaredDistance(const PathPoint& a, const PathPoint& b)
{
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

PathPoint Lerp(const ComputedPathPoint& a, const ComputedPathPoint& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.speed + (b.speed - a.speed) * t};
}

PathPoint AsPoint(const ComputedPathPoint& point) { return {point.x, point.y, point.speed}; }

}  // namespace

int32_t CPath::AddPoint(float x, float y, float speed)
{
    InsertPoint(GetNumPoints(), x, y, speed);
    return GetNumPoints() - 1;
}

// n equal to the count is allowed and appends, which is how AddPoint works.
void CPath::InsertPoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n > GetNumPoints()) return;
    points_.insert(points_.begin() + n, PathPoint{x, y, speed});
    Compute();
}

void CPath::ChangePoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n >= GetNumPoints()) return;
    points_[size_t(n)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t n)
{
    if (n < 0 || n >= GetNumPoints()) return;
    points_.erase(points_.begin() + n);
    Compute();
}

void CPath::Clear()
{
    points_ = {};
    computed_ = {};
    length_ = 0;
}

void CPath::Append(const CPath& other)
{
    // A copy first: `other` may be this path.
    const std::vector<PathPoint> added = other.points_;
    points_.insert(points_.end(), added.begin(), added.end());
    Compute();
}

void CPath::Assign(const CPath& other)
{
    if (&other == this) return;
    kind_ = other.kind_;
    closed_ = other.closed_;
    precision_ = other.precision_;
    points_ = other.points_;
    Compute();
}

void CPath::SetKind(int32_t kind)
{
    // The unsigned cast turns a negative kind into a huge number, so one comparison rejects both
    // sides: -1 becomes 4294967295 and falls back to straight.
    kind_ = uint32_t(kind) <= PathKind_Smooth ? kind : PathKind_Straight;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    closed_ = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision)
{
    precision_ = std::clamp(precision, 0, PathMaxPrecision);
    Compute();
}

void CPath::Load(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points)
{
    // An unknown kind is kept as stored, and Compute treats anything but PathKind_Smooth as
    // straight.
    kind_ = kind;
    closed_ = closed;
    precision_ = precision;
    points_ = std::move(points);
    Compute();
}

PathPoint CPath::GetPoint(int32_t n) const
{
    if (n < 0 || n >= GetNumPoints()) return {0, 0, 1};
    return points_[size_t(n)];
}

PathPoint CPath::GetPosition(float f) const
{
    if (computed_.empty()) return {};
    // The negated comparisons are also true for NaN, so a NaN fraction or length gives the start
    // instead of reaching the search.
    if (computed_.size() == 1 || !(length_ > 0) || !(f > 0)) return AsPoint(computed_.front());
    if (f >= 1) return AsPoint(computed_.back());
    const float d = length_ * f;
    // The first segment whose end lies beyond d.
    const auto end = std::upper_bound(computed_.begin() + 1, computed_.end() - 1, d,
                                      [](float at, const ComputedPathPoint& point) { return at < point.distance; });
    const ComputedPathPoint& a = *(end - 1);
    const ComputedPathPoint& b = *end;
    const float span = b.distance - a.distance;
    // Prevents a division by zero, and catches the NaN span between two infinite distances.
    if (!(span > 0)) return AsPoint(a);
    return Lerp(a, b, (d - a.distance) / span);
}

// The middle of the extremes, not the mean: (0, 0), (10, 0) and (10, 40) give (5, 20). The speed
// of 100 is just a neutral filler.
PathPoint CPath::GetCentre() const
{
    if (points_.empty()) return {0, 0, 100};
    float left = 1e8f, top = 1e8f, right = -1e8f, bottom = -1e8f;
    for (const PathPoint& point : points_) {
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    return {(left + right) / 2, (top + bottom) / 2, 100};
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& point : points_) {
        point.x += dx;
        point.y += dy;
    }
    Compute();
}

template <typename Transform>
void CPath::TransformAboutCentre(Transform transform)
{
    // Taken once before the loop, because moving points would shift the bounding box under the
    // later ones.
    const PathPoint centre = GetCentre();
    for (PathPoint& point : points_) {
        float x = point.x - centre.x;
        float y = point.y - centre.y;
        transform(x, y);
        point.x = x + centre.x;
        point.y = y + centre.y;
    }
    Compute();
}

void CPath::Rotate(float degrees)
{
    const float a = degrees * std::numbers::pi_v<float> / 180;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // With y growing downward, a quarter turn takes the offset (10, 0) to about (0, -10), which is
    // up on screen. `turnedX` is held back because the new y still needs the old x.
    TransformAboutCentre([c, s](float& x, float& y) {
        const float turnedX = c * x + s * y;
        y = c * y - s * x;
        x = turnedX;
    });
}

void CPath::Scale(float sx, float sy)
{
    TransformAboutCentre([sx, sy](float& x, float& y) {
        x *= sx;
        y *= sy;
    });
}

void CPath::Mirror()
{
    TransformAboutCentre([](float& x, float&) { x = -x; });
}

void CPath::Flip()
{
    TransformAboutCentre([](float&, float& y) { y = -y; });
}

void CPath::Reverse()
{
    if (points_.size() < 2) return;
    std::reverse(points_.begin(), points_.end());
    Compute();
}

// Adds the straight distance from the previous computed point to its running total, so points must
// arrive in path order.
void CPath::AddComputed(const PathPoint& point)
{
    const float distance = computed_.empty() ? 0
                                             : computed_.back().distance +
                                                   std::hypot(point.x - computed_.back().x, point.y - computed_.back().y);
    computed_.push_back({point.x, point.y, point.speed, distance});
}

void CPath::Compute()
{
    computed_.clear();
    if (kind_ == PathKind_Smooth) {
        ComputeCurve();
    } else {
        for (const PathPoint& point : points_) AddComputed(point);
        // Repeats the first point so that the closing leg counts in the length: a square with
        // sides of 10 measures 40 closed and 30 open.
        if (closed_ && !points_.empty()) AddComputed(points_.front());
    }
    length_ = computed_.size() < 2 ? 0 : computed_.back().distance;
}

// A closed curve of precision 0 emits no piece point, so it has no first point to close on: it
// computes nothing.
void CPath::ComputeCurve()
{
    const size_t n = points_.size();
    if (n == 0) return;
    if (!closed_) AddComputed(points_.front());
    // Each piece bends around one control point and runs between the midpoints of its two legs. A
    // closed path has a piece for every point, wrapping by the modulo; an open one has none for
    // its two end points, so with fewer than three points it is just a straight line.
    const size_t pieces = closed_ ? n : (n >= 3 ? n - 2 : 0);
    // Load may have stored any precision; each extra level can double the points, so the depth is
    // capped here. A negative depth adds no piece points.
    const int32_t depth = std::min(precision_, PathMaxPrecision);
    for (size_t i = 0; i < pieces; ++i) {
        const PathPoint& a = points_[i % n];
        const PathPoint& c = points_[(i + 1) % n];
        const PathPoint& b = points_[(i + 2) % n];
        SubdivideCurve(depth, Midpoint(a, c), c, Midpoint(c, b));
    }
    if (!closed_) {
        AddComputed(points_.back());
    } else if (!computed_.empty()) {
        AddComputed(AsPoint(computed_.front()));
    }
}

// Adds the points inside the piece in order along the curve, but not its ends s and e. Recursion
// handles the first half, then m is added, and the loop carries on with the second half. Depth 4
// therefore adds at most 15 points.
void CPath::SubdivideCurve(int32_t depth, PathPoint s, PathPoint c, PathPoint e)
{
    while (depth > 0) {
        // The quadratic curve's point at its halfway parameter: s (0, 0), c (50, 0), e (50, 50)
        // give (37.5, 12.5).
        const PathPoint m = {(s.x + 2 * c.x + e.x) / 4, (s.y + 2 * c.y + e.y) / 4, (s.speed + 2 * c.speed + e.speed) / 4};
        if (SquaredDistance(s, c) > ShortLegSquared) SubdivideCurve(depth - 1, s, Midpoint(s, c), m);
        AddComputed(m);
        if (SquaredDistance(c, e) <= ShortLegSquared) return;
        s = m;
        c = Midpoint(c, e);
        --depth;
    }
}
