// Bounding polygons and their tests, and clipping: the clipping polygon is cut into triangles
// by ear clipping (each triangle is convex), every drawn triangle is cut against each of them
// (Sutherland-Hodgman) and the pieces are fanned into triangles with texture coordinates found
// from the drawn triangle's barycentric coordinates.
#include "sprites/skeleton_kit/kit_bounds.h"

#include <algorithm>
#include <cmath>

namespace skel {
namespace {

// Poses bounding-box attachments into world-space polygons for point and segment tests, and cuts
// drawn triangles against a clipping polygon. Update has to run before the queries, which read the
// polygons it stored. For clipping, ClipStart fills convexPolygons, ClipTriangles refills the
// clipped arrays on every call and ClipEnd empties them, so results must be taken in between. Both
// cutting steps rest on the sign of Cross, which is positive when p lies left of the line from a
// to b; the parts are therefore kept counter-clockwise.
float Cross(float ax, float ay, float bx, float by, float px, float py) { return (bx - ax) * (py - ay) - (by - ay) * (px - ax); }

// Shoelace sum, positive for counter-clockwise points: (0,0), (1,0), (1,1) gives 0.5. With no
// points the loop body does not run, so the wrapped value of j is not used.
double SignedArea(const std::vector<float>& p)
{
    double area = 0;
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) area += double(p[2 * j]) * p[2 * i + 1] - double(p[2 * i]) * p[2 * j + 1];
    return area / 2;
}

// Counter-clockwise triangles covering a simple polygon; a polygon that is not simple still
// gives triangles (a fan over what ear clipping could not cut), never a loop without end.
std::vector<std::vector<float>> Triangulate(std::vector<float> points)
{
    std::vector<std::vector<float>> triangles;
    size_t n = points.size() / 2;
    if (n < 3) return triangles;
    // Clockwise input is reversed pair by pair, because the ear test below takes a positive Cross
    // to mean a convex corner.
    if (SignedArea(points) < 0) {
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(points[2 * i], points[2 * (n - 1 - i)]);
            std::swap(points[2 * i + 1], points[2 * (n - 1 - i) + 1]);
        }
    }
    // The corners still to be cut, as positions in points; erasing an entry joins its two
    // neighbours without moving any coordinates.
    std::vector<size_t> index(n);
    for (size_t i = 0; i < n; ++i) index[i] = i;
    auto X = [&](size_t k) { return points[2 * index[k]]; };
    auto Y = [&](size_t k) { return points[2 * index[k] + 1]; };
    while (index.size() > 3) {
        n = index.size();
        size_t ear = 0;
        bool found = false;
        for (size_t i = 0; i < n && !found; ++i) {
            const size_t prev = (i + n - 1) % n, next = (i + 1) % n;
            // Reflex corners and corners on a straight line cannot be ears.
            if (Cross(X(prev), Y(prev), X(i), Y(i), X(next), Y(next)) <= 0) continue;
            bool inside = false;
            for (size_t k = 0; k < n && !inside; ++k) {
                if (k == prev || k == i || k == next) continue;
                // A point on the border counts as inside, so a corner touching the candidate
                // triangle also rules it out.
                inside = Cross(X(prev), Y(prev), X(i), Y(i), X(k), Y(k)) >= 0 && Cross(X(i), Y(i), X(next), Y(next), X(k), Y(k)) >= 0 &&
                    Cross(X(next), Y(next), X(prev), Y(prev), X(k), Y(k)) >= 0;
            }
            if (!inside) {
                ear = i;
                found = true;
            }
        }
        const size_t prev = (ear + n - 1) % n, next = (ear + 1) % n;
        if (found) triangles.push_back({X(prev), Y(prev), X(ear), Y(ear), X(next), Y(next)});
        // The erase runs whether or not an ear was found, so each round shortens the list by one
        // and the loop ends. Without an ear, corner 0 leaves and no triangle is added.
        index.erase(index.begin() + std::ptrdiff_t(ear));
    }
    // The same strict test as for ears, so every triangle returned is counter-clockwise, as
    // ClipConvex requires.
    if (Cross(X(0), Y(0), X(1), Y(1), X(2), Y(2)) > 0) triangles.push_back({X(0), Y(0), X(1), Y(1), X(2), Y(2)});
    return triangles;
}

// The part of `polygon` left of every edge of the counter-clockwise convex `clip`.
std::vector<float> ClipConvex(std::vector<float> polygon, const std::vector<float>& clip)
{
    const size_t edges = clip.size() / 2;
    // Each edge cuts what the previous edge left over; the modulo below closes the last edge back
    // to the first point.
    for (size_t e = 0; e < edges && !polygon.empty(); ++e) {
        const float ax = clip[2 * e], ay = clip[2 * e + 1];
        const float bx = clip[(2 * e + 2) % clip.size()], by = clip[(2 * e + 3) % clip.size()];
        std::vector<float> out;
        const size_t n = polygon.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const float px = polygon[2 * i], py = polygon[2 * i + 1], qx = polygon[2 * j], qy = polygon[2 * j + 1];
            const float sp = Cross(ax, ay, bx, by, px, py), sq = Cross(ax, ay, bx, by, qx, qy);
            if (sp >= 0) out.insert(out.end(), {px, py});
            // The side changes between p and q, so the crossing point is added. With sp = 2 and sq
            // = -1, t is 2/3, two thirds of the way to q.
            if ((sp >= 0) != (sq >= 0) && sp != sq) {
                const float t = sp / (sp - sq);
                out.insert(out.end(), {px + (qx - px) * t, py + (qy - py) * t});
            }
        }
        polygon = std::move(out);
    }
    // Fewer than three points (six floats) enclose no area and count as nothing left.
    return polygon.size() >= 6 ? polygon : std::vector<float>{};
}

}  // namespace

bool Polygon_ContainsPoint(const std::vector<float>& polygon, float x, float y)
{
    bool inside = false;
    const size_t n = polygon.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = polygon[2 * i], yi = polygon[2 * i + 1], xj = polygon[2 * j], yj = polygon[2 * j + 1];
        // One end must be strictly below y and the other at or above it, so a corner at exactly y
        // is not counted twice, and a horizontal edge is skipped before the division by yj - yi.
        // Crossings left of x toggle the result: for point (1,1) in the square 0..2 only the left
        // edge does, giving inside.
        if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
        }
    }
    return inside;
}

bool Polygon_IntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2)
{
    const float width12 = x1 - x2, height12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
    const size_t n = polygon.size() / 2;
    if (n == 0) return false;
    // Starting from the last point makes the closing edge the first one tested.
    float x3 = polygon[2 * (n - 1)], y3 = polygon[2 * (n - 1) + 1];
    for (size_t i = 0; i < n; ++i) {
        const float x4 = polygon[2 * i], y4 = polygon[2 * i + 1];
        const float det2 = x3 * y4 - y3 * x4, width34 = x3 - x4, height34 = y3 - y4;
        const float det3 = width12 * height34 - height12 * width34;
        // Zero means parallel lines or a zero-length piece; these are passed over, even when they
        // overlap.
        if (det3 != 0) {
            // Where the two infinite lines meet; the ranges below then require it to lie on both
            // pieces. Segment (0,1)-(4,1) against edge (2,0)-(2,2) has det3 = 8 and meets at
            // (2,1). A segment wholly inside the polygon meets no edge and is not reported.
            const float x = (det1 * width34 - width12 * det2) / det3;
            const float y = (det1 * height34 - height12 * det2) / det3;
            if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1)) &&
                ((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1))) {
                return true;
            }
        }
        x3 = x4;
        y3 = y4;
    }
    return false;
}

// Fills polygons and boundingBoxes in step, in the order of skeleton.slots, so an index returned
// by the queries fits both. The attachment pointers are borrowed without a reference. Without
// updateBox the box keeps its earlier values.
void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox)
{
    polygons.clear();
    boundingBoxes.clear();
    for (const Slot& slot : skeleton.slots) {
        if (slot.attachment == nullptr || slot.attachment->type != AttachmentType::BoundingBox) continue;
        const auto* box = static_cast<const BoundingBoxAttachment*>(slot.attachment);
        std::vector<float> polygon(size_t(box->worldVerticesLength));
        VertexAttachment_ComputeWorldVertices(*box, slot, 0, box->worldVerticesLength, polygon.data(), 0, 2);
        polygons.push_back(std::move(polygon));
        boundingBoxes.push_back(box);
    }
    if (!updateBox) return;
    minX = minY = INFINITY;
    maxX = maxY = -INFINITY;
    for (const std::vector<float>& polygon : polygons) {
        for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
            minX = std::min(minX, polygon[i]);
            minY = std::min(minY, polygon[i + 1]);
            maxX = std::max(maxX, polygon[i]);
            maxY = std::max(maxY, polygon[i + 1]);
        }
    }
    // With no points the box would stay at inverted infinities, so it is reset to zero.
    if (polygons.empty()) minX = minY = maxX = maxY = 0;
}

// Borders count as inside. The answer is only as recent as the last Update that had updateBox set.
bool SkeletonBounds::AabbContainsPoint(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }

int32_t SkeletonBounds::ContainsPoint(float x, float y) const
{
    for (size_t i = 0; i < polygons.size(); ++i) {
        if (Polygon_ContainsPoint(polygons[i], x, y)) return int32_t(i);
    }
    return -1;
}

int32_t SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    for (size_t i = 0; i < polygons.size(); ++i) {
        if (Polygon_IntersectsSegment(polygons[i], x1, y1, x2, y2)) return int32_t(i);
    }
    return -1;
}

void SkeletonClipping::ClipStart(const Slot& slot, const ClippingAttachment& clip)
{
    // A clip already running stays in force; another start is ignored until ClipEnd.
    if (clipAttachment != nullptr) return;
    clipAttachment = &clip;
    std::vector<float> polygon(size_t(clip.worldVerticesLength));
    // The polygon is fixed in world points here, so later pose changes do not move the running
    // clip.
    VertexAttachment_ComputeWorldVertices(clip, slot, 0, clip.worldVerticesLength, polygon.data(), 0, 2);
    convexPolygons = Triangulate(std::move(polygon));
}

void SkeletonClipping::ClipEnd(const Slot& slot)
{
    // Compares the slot's setup index, not its place in the draw order. An endSlot of -1 matches
    // no slot, so such a clip needs the ClipEnd without arguments.
    if (clipAttachment != nullptr && clipAttachment->endSlot == slot.data->index) ClipEnd();
}

void SkeletonClipping::ClipEnd()
{
    clipAttachment = nullptr;
    convexPolygons.clear();
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
}

void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount, const float* uvs)
{
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    for (size_t t = 0; t < triangleCount; ++t) {
        const size_t i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
        const float x0 = vertices[2 * i0], y0 = vertices[2 * i0 + 1], x1 = vertices[2 * i1], y1 = vertices[2 * i1 + 1];
        const float x2 = vertices[2 * i2], y2 = vertices[2 * i2 + 1];
        // Twice the signed area, and the divisor of the weights below; flat or non-finite
        // triangles are dropped here.
        const float determinant = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
        if (determinant == 0 || !std::isfinite(determinant)) continue;
        std::vector<float> triangle{x0, y0, x1, y1, x2, y2};
        // Swapping two corners makes the pieces counter-clockwise, while the weights keep using
        // the original corners and the signed determinant, so texture coordinates still match.
        if (determinant < 0) triangle = {x0, y0, x2, y2, x1, y1};
        for (const std::vector<float>& convex : convexPolygons) {
            const std::vector<float> piece = ClipConvex(triangle, convex);
            const size_t points = piece.size() / 2;
            // Indices are 16 bits wide, so a piece that would take the total past 65535 points is
            // skipped; a smaller later one may still fit.
            if (points < 3 || clippedVertices.size() / 2 + points > 65535) continue;
            const uint16_t base = uint16_t(clippedVertices.size() / 2);
            for (size_t p = 0; p < points; ++p) {
                const float px = piece[2 * p], py = piece[2 * p + 1];
                // Weights of corners 0, 1 and 2. For (0,0), (4,0), (0,4) and the point (2,0), the
                // determinant is 16 and a, b, c are 0.5, 0.5, 0.
                const float a = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / determinant;
                const float b = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / determinant;
                const float c = 1 - a - b;
                clippedVertices.insert(clippedVertices.end(), {px, py});
                clippedUVs.insert(clippedUVs.end(),
                    {uvs[2 * i0] * a + uvs[2 * i1] * b + uvs[2 * i2] * c, uvs[2 * i0 + 1] * a + uvs[2 * i1 + 1] * b + uvs[2 * i2 + 1] * c});
            }
            // Pieces are convex, so a fan from the first point covers them: five points give three
            // triangles.
            for (size_t p = 1; p + 1 < points; ++p) {
                clippedTriangles.insert(clippedTriangles.end(), {base, uint16_t(base + p), uint16_t(base + p + 1)});
            }
        }
    }
}

}  // namespace skel
