// The bounding polygons of a posed skeleton (its slots' bounding-box attachments in world
// points), their box, and the point and segment tests over them; and triangle clipping against
// a clipping attachment's polygon, split into convex parts.
#pragma once

#include "sprites/skeleton_kit/kit_skeleton.h"

#include <vector>

namespace skel {

struct SkeletonBounds {
    std::vector<std::vector<float>> polygons;  // x, y pairs
    std::vector<const BoundingBoxAttachment*> boundingBoxes;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    void Update(const Skeleton& skeleton, bool updateBox);
    bool AabbContainsPoint(float x, float y) const;
    // The first polygon containing the point (even-odd rule), or -1.
    int32_t ContainsPoint(float x, float y) const;
    // The first polygon one of whose edges the segment crosses, or -1.
    int32_t IntersectsSegment(float x1, float y1, float x2, float y2) const;
};

bool Polygon_ContainsPoint(const std::vector<float>& polygon, float x, float y);
bool Polygon_IntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);

struct SkeletonClipping {
    const ClippingAttachment* clipAttachment = nullptr;
    std::vector<std::vector<float>> convexPolygons;  // the clipping polygon in convex parts, clockwise-free
    std::vector<float> clippedVertices;
    std::vector<float> clippedUVs;
    std::vector<uint16_t> clippedTriangles;
    bool IsClipping() const { return clipAttachment != nullptr; }
    void ClipStart(const Slot& slot, const ClippingAttachment& clip);
    void ClipEnd(const Slot& slot);  // ends the clip when `slot` is its end slot
    void ClipEnd();
    // Clips the triangles (indices into vertices and uvs, two floats per point); the result goes
    // to the clipped arrays.
    void ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount, const float* uvs);
};

}  // namespace skel
