// The world's particle groups: the definition scripts build a group from, and the table of
// script-visible group slots. A slot keeps its group until the script joins or deletes it, even
// once the group's particles are gone, so no slot ever names a freed group; a group destroyed for
// being empty reads as an empty slot but keeps the slot taken until the script deletes it.
#include "motion/physics/physics_world.h"

#include "core/errors/script_error.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_polygon.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace {

// The polygon the library would make of the points, or false when it would refuse them.
bool MakePolygon(const std::vector<PhysicsVector>& given, b2PolygonShape* polygon, bool report)
{
    std::vector<b2Vec2> points;
    for (PhysicsVector point : given) points.emplace_back(point.x, point.y);
    if (const char* check = PhysicsPolygon_RefusedCheck(points.data(), int32_t(points.size()))) {
        if (report) ScriptError("%s ", check);
        return false;
    }
    polygon->Set(points.data(), int32_t(points.size()));
    return true;
}

}  // namespace

void CPhysicsWorld::DeleteParticlesInCircle(PhysicsVector centre, float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    particles->DestroyInShape(circle, b2Transform(b2Vec2(centre.x, centre.y), b2Rot(0)));
}

void CPhysicsWorld::DeleteParticlesInBox(PhysicsVector centre, float halfWidth, float halfHeight)
{
    if (!(halfWidth > 0 && halfHeight > 0)) return;
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    particles->DestroyInShape(box, b2Transform(b2Vec2(centre.x, centre.y), b2Rot(0)));
}

void CPhysicsWorld::DeleteParticlesInPolygon(const std::vector<PhysicsVector>& points)
{
    std::vector<PhysicsVector> used(points.begin(), points.begin() + long(std::min(points.size(), size_t(b2_maxPolygonVertices))));
    b2PolygonShape polygon;
    if (MakePolygon(used, &polygon, false)) particles->DestroyInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

void CPhysicsWorld::GroupSetCircle(float radius)
{
    groupShapeKind = 1;
    groupCircleRadius = std::fabs(radius);
    groupPoints.clear();
}

void CPhysicsWorld::GroupSetBox(float halfWidth, float halfHeight)
{
    groupShapeKind = 2;
    groupPoints = {{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
}

void CPhysicsWorld::GroupSetPolygon()
{
    groupShapeKind = 2;
    groupPoints.clear();
}

void CPhysicsWorld::GroupAddPoint(float x, float y)
{
    if (groupShapeKind == 2 && groupPoints.size() < size_t(b2_maxPolygonVertices)) groupPoints.push_back({x, y});
}

int32_t CPhysicsWorld::GroupEnd()
{
    b2CircleShape circle;
    b2PolygonShape polygon;
    const b2Shape* shape = nullptr;
    if (groupShapeKind == 1) {
        circle.m_radius = groupCircleRadius;
        shape = &circle;
    } else if (groupShapeKind == 2) {
        // The library ends the process over a polygon it cannot make.
        if (!MakePolygon(groupPoints, &polygon, true)) return -1;
        shape = &polygon;
    }
    if (shape == nullptr) return -1;
    const int64_t size = particles->GroupSize(*shape);
    if (size < 0) {
        ScriptErrorText("physics_particle_group_end() The group's shape holds more particles of this radius than can be made");
        return -1;
    }
    if (size == 0) {
        ScriptErrorText("physics_particle_group_end() The group's shape holds no particle of this radius");
        return -1;
    }
    PhysicsParticleGroup* group = particles->CreateGroup(*groupDefinition, *shape);
    if (group == nullptr) return -1;
    for (size_t slot = 0; slot < groupSlots.size(); ++slot) {
        if (groupSlots[slot] != nullptr) continue;
        groupSlots[slot] = group;
        return int32_t(slot);
    }
    // The table grows by half and one more: 0, 1, 3, 6, 10, 16 ...
    const size_t slot = groupSlots.size();
    groupSlots.resize((groupSlots.size() * 3 + 3) / 2, nullptr);
    groupSlots[slot] = group;
    return int32_t(slot);
}

PhysicsParticleGroup* CPhysicsWorld::Group(int32_t slot) const
{
    if (slot < 0 || size_t(slot) >= groupSlots.size()) return nullptr;
    PhysicsParticleGroup* group = groupSlots[size_t(slot)];
    return group != nullptr && !group->destroyed ? group : nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int32_t keep, int32_t merged)
{
    PhysicsParticleGroup* kept = Group(keep);
    PhysicsParticleGroup* gone = Group(merged);
    if (kept == nullptr || gone == nullptr || kept == gone) return;
    if (!particles->JoinGroups(kept, gone)) {
        ScriptErrorText("physics_particle_group_join() The joined group's particles would lie too far apart to keep one shape");
        return;
    }
    groupSlots[size_t(merged)] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t slot)
{
    if (slot < 0 || size_t(slot) >= groupSlots.size() || groupSlots[size_t(slot)] == nullptr) return;
    PhysicsParticleGroup* group = groupSlots[size_t(slot)];
    particles->DestroyGroup(group);
    groupSlots[size_t(slot)] = nullptr;
}
