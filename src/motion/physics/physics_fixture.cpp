/*
 * Holds fixture descriptions in a table keyed by id and turns them into shapes the library will
 * accept. A description is given a shape kind, collects points if it is a polygon or chain, and is
 * checked by FinaliseShape, after which ShapeAt produces a moved copy to bind. That order matters:
 * a polygon has no library vertices until FinaliseShape builds them, and ShapeAt indexes a chain's
 * points without checking how many there are.
 */
#include "motion/physics/physics_fixture.h"

#include "core/errors/script_error.h"
#include "motion/physics/physics_polygon.h"

#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

// Never destroyed: the records' memory is the memory manager's, which may be gone at exit.
auto& Fixtures = *new std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>();
int32_t NextFixtureId = 1;

// The library's own limits, which its checks enforce.
constexpr float ChainSpacing = 0.005f;

bool ChainFits(const std::vector<b2Vec2>& points, bool loop)
{
    // Tested before the general minimum, so a closed chain of two points is refused with the
    // loop's own message.
    if (loop && points.size() < 3) return Physics_RefuseCheck("count >= 3");
    if (points.size() < 2) return Physics_RefuseCheck("count >= 2");
    // Compares squared distances, which avoids a square root. Neighbours 0.005 m apart or closer
    // are refused, while 0.01 m passes.
    for (size_t i = 1; i < points.size(); ++i)
        if (b2DistanceSquared(points[i - 1], points[i]) <= ChainSpacing * ChainSpacing)
            return Physics_RefuseCheck("b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
    return true;
}

}  // namespace

// The result is false on every call, so a caller can report and fail in one return statement.
bool Physics_RefuseCheck(const char* check)
{
    ScriptError("%s ", check);
    return false;
}

void CPhysicsFixture::ClearShape(PhysicsShapeKind next, int32_t capacity)
{
    kind = next;
    points.clear();
    points.reserve(size_t(capacity));
    // Tracked apart from the vector because reserve may allocate more than was asked for, and
    // AddPoint grows by this number.
    pointCapacity = capacity;
    // Drops the vertices of an earlier box or polygon, so they cannot be taken for the new
    // shape's.
    polygon.m_count = 0;
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    ClearShape(PhysicsShapeKind::Circle, 0);
    circle.m_p.SetZero();
    circle.m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ClearShape(PhysicsShapeKind::Box, 0);
    // A box is complete at once, with its four corners around a centroid at zero, so it needs no
    // points and FinaliseShape only checks its area.
    polygon.SetAsBox(halfWidth, halfHeight);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ClearShape(PhysicsShapeKind::Edge, 2);
    points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
    edge.SetTwoSided(points[0], points[1]);
}

void CPhysicsFixture::SetPolygonShape() { ClearShape(PhysicsShapeKind::Polygon, b2_maxPolygonVertices); }

void CPhysicsFixture::SetChainShape(bool closed)
{
    ClearShape(PhysicsShapeKind::Chain, 8);
    loop = closed;
}

bool CPhysicsFixture::AddPoint(float x, float y)
{
    switch (kind) {
    case PhysicsShapeKind::None:
        ScriptError("physics_fixture_add_point called without shape having been set");
        return false;
    case PhysicsShapeKind::Polygon: {
        // A full polygon refuses the point without a message and does not store it.
        if (points.size() >= size_t(b2_maxPolygonVertices)) return false;
        points.emplace_back(x, y);
        const size_t count = points.size();
        if (count < 3) return true;
        // Tests every edge against every other vertex, not just the newest ones, since a new point
        // also replaces the closing edge. The limit of eight points keeps this cheap.
        for (size_t i = 0; i < count; ++i) {
            const b2Vec2 from = points[i];
            const b2Vec2 to = points[(i + 1) % count];
            for (size_t j = 0; j < count; ++j) {
                if (j == i || j == (i + 1) % count) continue;
                // Positive when the point lies on the inner side of the edge. For the edge (0,0)
                // to (1,0), the point (1,1) gives 1 and passes, while (1,-1) gives -1 and fails.
                // The small negative tolerance below lets points on the edge's line through
                // despite rounding.
                const float cross = (to.x - from.x) * (points[j].y - from.y) - (to.y - from.y) * (points[j].x - from.x);
                if (cross <= -1e-5f) {
                    ScriptError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                    return false;
                }
            }
        }
        return true;
    }
    case PhysicsShapeKind::Chain:
        if (int32_t(points.size()) == pointCapacity) {
            // Grows by half each time: 8, 12, 18, 27.
            pointCapacity = pointCapacity * 3 / 2;
            points.reserve(size_t(pointCapacity));
        }
        points.emplace_back(x, y);
        return true;
    default:
        return false;
    }
}

bool CPhysicsFixture::FinaliseShape(const char* objectName)
{
    switch (kind) {
    case PhysicsShapeKind::Polygon: {
        if (points.size() < 3) {
            // The library would read a polygon of no vertices: the bind is refused.
            ScriptError("Too few vertices in polygon shape fixture for %s", objectName);
            return false;
        }
        // Must run before Set, which would end the process on points it cannot use. Null means the
        // points pass.
        if (const char* check = PhysicsPolygon_RefusedCheck(points.data(), int32_t(points.size())))
            return Physics_RefuseCheck(check);
        polygon.Set(points.data(), int32_t(points.size()));
        return true;
    }
    case PhysicsShapeKind::Box: {
        // The library leaves fixtures without density out of a body's mass, so the area check in
        // its mass computation is not reached for them.
        if (density <= 0) return true;
        // Vertex 2 is the corner with both half sizes positive, so four times its product is the
        // box's area: halves of 0.5 and 0.25 give 0.5.
        const b2Vec2 corner = polygon.m_vertices[2] - polygon.m_centroid;
        if (4 * corner.x * corner.y <= b2_epsilon) return Physics_RefuseCheck("area > b2_epsilon");
        return true;
    }
    case PhysicsShapeKind::Chain:
        return ChainFits(points, loop);
    // Circles, edges and a description with no shape all pass, so a caller must ask HasShape
    // separately.
    default:
        return true;
    }
}

const b2Shape* CPhysicsFixture::ShapeAt(b2Vec2 offset)
{
    switch (kind) {
    case PhysicsShapeKind::Circle:
        movedCircle = circle;
        movedCircle.m_p += offset;
        return &movedCircle;
    case PhysicsShapeKind::Box:
    case PhysicsShapeKind::Polygon:
        movedPolygon = polygon;
        // Moving the shape does not turn it, so the copied edge normals remain right and only the
        // vertices and centroid change.
        for (int32_t i = 0; i < movedPolygon.m_count; ++i) movedPolygon.m_vertices[i] += offset;
        movedPolygon.m_centroid += offset;
        return &movedPolygon;
    case PhysicsShapeKind::Edge:
        movedEdge.SetTwoSided(points[0] + offset, points[1] + offset);
        return &movedEdge;
    case PhysicsShapeKind::Chain: {
        std::vector<b2Vec2> moved(points);
        for (b2Vec2& point : moved) point += offset;
        // The library refuses to create a chain in a shape that still holds one, so the previous
        // call's vertices are freed first.
        movedChain.Clear();
        if (loop) {
            movedChain.CreateLoop(moved.data(), int32_t(moved.size()));
        } else {
            // The open ends continue straight on, so nothing catches on them.
            const size_t last = moved.size() - 1;
            // Each ghost vertex mirrors the neighbour through the end point: for (0,0), (1,0) the
            // ghosts are (-1,0) and (2,0). This needs at least two points, which FinaliseShape
            // guarantees.
            movedChain.CreateChain(moved.data(), int32_t(moved.size()), moved[0] + moved[0] - moved[1],
                                   moved[last] + moved[last] - moved[last - 1]);
        }
        return &movedChain;
    }
    default:
        return nullptr;
    }
}

CPhysicsFixture* PhysicsFixture_Create()
{
    const int32_t id = NextFixtureId++;
    auto& slot = Fixtures[id];
    slot = std::make_unique<CPhysicsFixture>(id);
    return slot.get();
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    auto found = Fixtures.find(id);
    return found != Fixtures.end() ? found->second.get() : nullptr;
}

// Frees the record, so pointers from PhysicsFixture_Create or PhysicsFixture_Find for this id must
// not be used afterwards.
bool PhysicsFixture_Delete(int32_t id) { return Fixtures.erase(id) > 0; }

// The id counter is left as it is, so an old id finds nothing instead of a newer fixture.
void PhysicsFixture_DeleteAll() { Fixtures.clear(); }
