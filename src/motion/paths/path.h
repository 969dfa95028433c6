// A path: control points with speed factors, and the points computed from them (the points
// themselves, or a chain of quadratic pieces through their midpoints) with the distance of each
// from the start. Invariant: every edit recomputes the computed points and the length, so the
// first computed point has distance 0, the distances never decrease, and the length is the last
// distance. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
    float x = 0;
    float y = 0;
    float speed = 100;  // the speed factor: 100 moves at the path speed
};

struct ComputedPathPoint {
    float x = 0;
    float y = 0;
    float speed = 100;
    float distance = 0;  // along the path from its first computed point
};

enum PathKind : int32_t { PathKind_Straight = 0, PathKind_Smooth = 1 };

// The deepest subdivision of a smooth piece: a precision beyond it (a damaged file may store
// any number) computes as this one.
constexpr int32_t PathMaxPrecision = 8;

class CPath {
public:
    // Appends a control point; its index.
    int32_t AddPoint(float x, float y, float speed);
    // Before point n, 0 <= n <= count; any other n changes nothing (as in the two below).
    void InsertPoint(int32_t n, float x, float y, float speed);
    void ChangePoint(int32_t n, float x, float y, float speed);
    void DeletePoint(int32_t n);
    // Drops every point; kind, closed and precision stay.
    void Clear();
    void Append(const CPath& other);
    // Kind, closed, precision and control points of `other`.
    void Assign(const CPath& other);
    // 0 or 1; any other kind makes the path straight.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..PathMaxPrecision.
    void SetPrecision(int32_t precision);
    // As a data file stores them: kind and precision unchecked.
    void Load(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

    // The transforms act on the control points about GetCentre.
    void Shift(float dx, float dy);
    void Rotate(float degrees);  // counter-clockwise on screen
    void Scale(float sx, float sy);
    void Mirror();
    void Flip();
    void Reverse();

    int32_t GetNumPoints() const { return int32_t(points_.size()); }
    int32_t GetKind() const { return kind_; }
    bool GetClosed() const { return closed_; }
    int32_t GetPrecision() const { return precision_; }
    float GetLength() const { return length_; }
    // Control point n; out of range, a point at (0, 0) with speed factor 1.
    PathPoint GetPoint(int32_t n) const;
    // The point at fraction f of the length (clamped to 0..1; NaN reads as 0).
    PathPoint GetPosition(float f) const;
    float GetX(float f) const { return GetPosition(f).x; }
    float GetY(float f) const { return GetPosition(f).y; }
    float GetSpeed(float f) const { return GetPosition(f).speed; }
    // The middle of the control points' bounding box; (0, 0) without points.
    PathPoint GetCentre() const;
    const std::vector<ComputedPathPoint>& ComputedPoints() const { return computed_; }

private:
    void Compute();
    void ComputeCurve();
    void SubdivideCurve(int32_t depth, PathPoint s, PathPoint c, PathPoint e);
    void AddComputed(const PathPoint& point);
    template <typename Transform>
    void TransformAboutCentre(Transform transform);

    std::vector<PathPoint> points_;
    std::vector<ComputedPathPoint> computed_;
    int32_t kind_ = PathKind_Straight;
    bool closed_ = true;
    int32_t precision_ = 4;
    float length_ = 0;
};
