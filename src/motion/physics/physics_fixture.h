// CPhysicsFixture: a fixture description that scripts (or an object's physics settings) fill in
// and bind to instances; it belongs to no world, lives in a run-wide table keyed by id, and ids are
// never reused. Lengths are metres. Every shape a bind hands to the library is checked first,
// since the library's own checks end the process: an unfit shape is refused with the check's text.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

enum class PhysicsShapeKind { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t id) : id(id) {}
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Each replaces the shape and empties the point list.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool closed);

    // A polygon takes at most eight points and stays convex and clockwise on screen (a point that
    // breaks that is kept but answered false, with the concave message); a chain takes any number;
    // other shapes none.
    bool AddPoint(float x, float y);

    // Before a bind: a polygon of fewer than three points reports that for the object's name and
    // answers false; so does a shape the library would refuse (with its check's text).
    bool FinaliseShape(const char* objectName);
    bool HasShape() const { return kind != PhysicsShapeKind::None; }
    PhysicsShapeKind Kind() const { return kind; }

    // The library shape moved by offset, valid until the next call; the record's shape is unchanged.
    const b2Shape* ShapeAt(b2Vec2 offset);

    const std::vector<b2Vec2>& Points() const { return points; }
    int32_t PointCapacity() const { return pointCapacity; }
    bool Loop() const { return loop; }

    float linearDamping = 0;
    float angularDamping = 0;
    bool awake = true;
    bool kinematic = false;
    const int32_t id;
    float friction = 0.2f;
    float restitution = 0;
    float density = 0;
    bool sensor = false;
    int16_t group = 0;

private:
    void ClearShape(PhysicsShapeKind next, int32_t capacity);

    PhysicsShapeKind kind = PhysicsShapeKind::None;
    std::vector<b2Vec2> points;
    int32_t pointCapacity = 0;
    bool loop = false;
    b2CircleShape circle;
    b2PolygonShape polygon;  // the box, or the polygon once finalised
    b2EdgeShape edge;
    // What ShapeAt hands out.
    b2CircleShape movedCircle;
    b2PolygonShape movedPolygon;
    b2EdgeShape movedEdge;
    b2ChainShape movedChain;
};

// The run-wide table. Create takes the next id (1, 2, ...).
// A check of the library that would end the process, reported with its text instead; false.
bool Physics_RefuseCheck(const char* check);

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_DeleteAll();
