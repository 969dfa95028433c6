#include "motion/physics/particles/particle_system.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

int32_t PhysicsParticleSystem::Create(uint32_t particleFlags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour,
                                      int32_t data)
{
    if (maxCount > 0 && Count() >= maxCount) return -1;
    flags.push_back(particleFlags);
    positions.push_back(position);
    velocities.push_back(velocity);
    colours.push_back(colour);
    userData.push_back(data);
    restPositions.push_back(position);
    return Count() - 1;
}

void PhysicsParticleSystem::DestroyInShape(const b2Shape& shape, const b2Transform& transform)
{
    for (int32_t i = 0; i < Count(); ++i)
        if (shape.TestPoint(transform, positions[size_t(i)])) flags[size_t(i)] |= Zombie;
}

PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& definition, const b2Shape& shape)
{
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    b2AABB box;
    shape.ComputeAABB(&box, identity, 0);
    const float stride = 2 * radius;
    const b2Transform placed(definition.position, b2Rot(definition.angle));
    const int32_t first = Count();
    // Grid points aligned to the stride, so neighbouring groups line up.
    for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
        for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
            const b2Vec2 local(x, y);
            if (!shape.TestPoint(identity, local)) continue;
            const b2Vec2 at = b2Mul(placed, local);
            const b2Vec2 offset = at - definition.position;
            const b2Vec2 velocity = definition.linearVelocity + b2Cross(definition.angularVelocity, offset);
            if (Create(definition.particleFlags, at, velocity, definition.colour, definition.userData) < 0) break;
        }
    }
    if (Count() == first) return nullptr;
    MakeSprings(first, Count());
    auto group = std::make_unique<PhysicsParticleGroup>();
    group->first = first;
    group->last = Count();
    group->groupFlags = definition.groupFlags;
    group->position = definition.position;
    group->angle = definition.angle;
    group->restOrigin = definition.position;
    group->restAngle = definition.angle;
    group->strength = definition.strength;
    group->userData = definition.userData;
    groups.push_back(std::move(group));
    return groups.back().get();
}

void PhysicsParticleSystem::Rotate(int32_t first, int32_t middle, int32_t last)
{
    const auto rotate = [&](auto& array) {
        std::rotate(array.begin() + first, array.begin() + middle, array.begin() + last);
    };
    rotate(flags);
    rotate(positions);
    rotate(velocities);
    rotate(colours);
    rotate(userData);
    rotate(restPositions);
    for (PhysicsParticleSpring& spring : springs) {
        for (int32_t* end : {&spring.a, &spring.b}) {
            if (*end >= first && *end < middle) {
                *end += last - middle;
            } else if (*end >= middle && *end < last) {
                *end -= middle - first;
            }
        }
    }
    for (auto& group : groups) {
        if (group->first >= first && group->last <= middle) {
            group->first += last - middle;
            group->last += last - middle;
        } else if (group->first >= middle && group->last <= last) {
            group->first -= middle - first;
            group->last -= middle - first;
        }
    }
}

void PhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* keep, PhysicsParticleGroup* merged)
{
    const int32_t size = merged->last - merged->first;
    if (merged->first >= keep->last) {
        Rotate(keep->last, merged->first, merged->last);
    } else {
        Rotate(merged->first, merged->last, keep->last);
    }
    // Either way the merged particles now follow the kept ones (which moved down by `size` when
    // they lay after the merged range).
    keep->last += size;
    TakeRestShape(*keep);
    groups.erase(std::find_if(groups.begin(), groups.end(), [merged](const auto& group) { return group.get() == merged; }));
}

void PhysicsParticleSystem::TakeRestShape(PhysicsParticleGroup& group)
{
    for (int32_t i = group.first; i < group.last; ++i) restPositions[size_t(i)] = positions[size_t(i)];
    group.restOrigin = group.position;
    group.restAngle = group.angle;
}

void PhysicsParticleSystem::SetGroupFlags(PhysicsParticleGroup& group, uint32_t groupFlags)
{
    if ((groupFlags & RigidGroup) && !(group.groupFlags & RigidGroup)) TakeRestShape(group);
    group.groupFlags = groupFlags;
}

void PhysicsParticleSystem::DestroyGroup(PhysicsParticleGroup* group)
{
    for (int32_t i = group->first; i < group->last; ++i) flags[size_t(i)] |= Zombie;
    groups.erase(std::find_if(groups.begin(), groups.end(), [group](const auto& held) { return held.get() == group; }));
}

void PhysicsParticleSystem::Clear() { groups.clear(); }

// Springs join each spring particle of a new group to its neighbours up to one and a half
// diameters away, so a square grid is braced across its diagonals too.
void PhysicsParticleSystem::MakeSprings(int32_t first, int32_t last)
{
    std::vector<int32_t> members;
    for (int32_t i = first; i < last; ++i)
        if (flags[size_t(i)] & Spring) members.push_back(i);
    for (auto [a, b] : NeighbourPairs(members, 3 * radius))
        springs.push_back({a, b, (positions[size_t(b)] - positions[size_t(a)]).Length()});
}

std::vector<int32_t> PhysicsParticleSystem::GroupNumbers() const
{
    std::vector<int32_t> numbers(size_t(Count()), -1);
    for (size_t g = 0; g < groups.size(); ++g)
        for (int32_t i = groups[g]->first; i < groups[g]->last; ++i) numbers[size_t(i)] = int32_t(g);
    return numbers;
}

b2Vec2 PhysicsParticleSystem::GroupCentre(const PhysicsParticleGroup& group) const
{
    b2Vec2 sum(0, 0);
    for (int32_t i = group.first; i < group.last; ++i) sum += positions[size_t(i)];
    return group.last > group.first ? (1.0f / float(group.last - group.first)) * sum : sum;
}

b2Vec2 PhysicsParticleSystem::GroupVelocity(const PhysicsParticleGroup& group) const
{
    b2Vec2 sum(0, 0);
    for (int32_t i = group.first; i < group.last; ++i) sum += velocities[size_t(i)];
    return group.last > group.first ? (1.0f / float(group.last - group.first)) * sum : sum;
}

float PhysicsParticleSystem::GroupInertia(const PhysicsParticleGroup& group) const
{
    const b2Vec2 centre = GroupCentre(group);
    float sum = 0;
    for (int32_t i = group.first; i < group.last; ++i) sum += (positions[size_t(i)] - centre).LengthSquared();
    return ParticleMass() * sum;
}

float PhysicsParticleSystem::GroupAngularVelocity(const PhysicsParticleGroup& group) const
{
    const float inertia = GroupInertia(group);
    if (inertia <= 0) return 0;
    const b2Vec2 centre = GroupCentre(group);
    const b2Vec2 velocity = GroupVelocity(group);
    float sum = 0;
    for (int32_t i = group.first; i < group.last; ++i)
        sum += b2Cross(positions[size_t(i)] - centre, velocities[size_t(i)] - velocity);
    return ParticleMass() * sum / inertia;
}

PhysicsParticleSystem::Pairs PhysicsParticleSystem::NeighbourPairs(const std::vector<int32_t>& indices, float reach) const
{
    const float cell = reach;
    const auto key = [cell](b2Vec2 p) {
        const int64_t x = int64_t(std::floor(p.x / cell));
        const int64_t y = int64_t(std::floor(p.y / cell));
        return (x << 32) ^ (y & 0xFFFFFFFF);
    };
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    cells.reserve(indices.size());
    for (int32_t i : indices) cells[key(positions[size_t(i)])].push_back(i);
    Pairs pairs;
    const float reachSquared = reach * reach;
    for (int32_t i : indices) {
        const b2Vec2 p = positions[size_t(i)];
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                auto found = cells.find(key(b2Vec2(p.x + float(dx) * cell, p.y + float(dy) * cell)));
                if (found == cells.end()) continue;
                for (int32_t j : found->second)
                    if (j > i && (positions[size_t(j)] - p).LengthSquared() < reachSquared) pairs.emplace_back(i, j);
            }
        }
    }
    return pairs;
}

namespace {

class FixturesNear : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!fixture->IsSensor()) found.push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*> found;
};

}  // namespace

namespace {

// The distance from a point to a fixture's child shape (its skin included) and the nearest point
// of the shape; 0 when the point lies inside.
b2DistanceOutput DistanceTo(const b2Fixture& fixture, int32_t child, const b2Vec2& point)
{
    b2DistanceInput input;
    input.proxyA.Set(fixture.GetShape(), child);
    input.proxyB.Set(&point, 1, 0);
    input.transformA = fixture.GetBody()->GetTransform();
    input.transformB.SetIdentity();
    input.useRadii = true;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output;
}

}  // namespace

// A particle outside a shape may close in on it only as far as touching by the step's end (the
// rest of its inward velocity goes, and a dynamic body takes that impulse); one already closer is
// moved out along the shortest way, and one inside leaves by the side its next place is nearest.
void PhysicsParticleSystem::Collide(b2World& world, float dt)
{
    const float mass = ParticleMass();
    FixturesNear near;
    for (int32_t i = 0; i < Count(); ++i) {
        if (flags[size_t(i)] & Wall) continue;
        b2Vec2& p = positions[size_t(i)];
        b2Vec2& v = velocities[size_t(i)];
        const b2Vec2 next = p + dt * v;
        b2AABB box;
        box.lowerBound = b2Min(p, next) - b2Vec2(radius, radius);
        box.upperBound = b2Max(p, next) + b2Vec2(radius, radius);
        near.found.clear();
        world.QueryAABB(&near, box);
        for (b2Fixture* fixture : near.found) {
            b2Body* body = fixture->GetBody();
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                const b2DistanceOutput now = DistanceTo(*fixture, child, p);
                b2Vec2 normal = p - now.pointA;
                float distance = now.distance;
                b2Vec2 contact = now.pointA;
                if (distance <= 0 || normal.Normalize() <= 0) {
                    const b2DistanceOutput then = DistanceTo(*fixture, child, p + dt * v);
                    normal = then.pointB - then.pointA;
                    contact = then.pointA;
                    distance = 0;
                    if (normal.Normalize() <= 0) {
                        normal = p - body->GetWorldCenter();
                        if (normal.Normalize() <= 0) normal.Set(0, -1);
                    }
                }
                const float approach = b2Dot(v - body->GetLinearVelocityFromWorldPoint(contact), normal);
                const float allowed = -std::max(0.0f, distance - radius) / dt;
                if (approach < allowed) {
                    const float change = allowed - approach;
                    v += change * normal;
                    if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * change * normal, contact, true);
                }
                if (distance < radius) p += (radius - distance) * normal;
            }
        }
    }
}

void PhysicsParticleSystem::RemoveZombies()
{
    std::vector<int32_t> removedBefore(size_t(Count()) + 1, 0);
    int32_t kept = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        removedBefore[size_t(i)] = i - kept;
        if (flags[size_t(i)] & Zombie) continue;
        flags[size_t(kept)] = flags[size_t(i)];
        positions[size_t(kept)] = positions[size_t(i)];
        velocities[size_t(kept)] = velocities[size_t(i)];
        colours[size_t(kept)] = colours[size_t(i)];
        userData[size_t(kept)] = userData[size_t(i)];
        restPositions[size_t(kept)] = restPositions[size_t(i)];
        ++kept;
    }
    removedBefore[size_t(Count())] = Count() - kept;
    if (kept == Count()) return;
    for (auto& group : groups) {
        group->first -= removedBefore[size_t(group->first)];
        group->last -= removedBefore[size_t(group->last)];
    }
    std::erase_if(springs, [this](const PhysicsParticleSpring& spring) {
        return (flags[size_t(spring.a)] & Zombie) || (flags[size_t(spring.b)] & Zombie);
    });
    for (PhysicsParticleSpring& spring : springs) {
        spring.a -= removedBefore[size_t(spring.a)];
        spring.b -= removedBefore[size_t(spring.b)];
    }
    flags.resize(size_t(kept));
    positions.resize(size_t(kept));
    velocities.resize(size_t(kept));
    colours.resize(size_t(kept));
    userData.resize(size_t(kept));
    restPositions.resize(size_t(kept));
}

void PhysicsParticleSystem::RetireEmptyGroups()
{
    for (auto& group : groups)
        if (group->first == group->last && !(group->groupFlags & CanBeEmptyGroup)) group->destroyed = true;
}

void PhysicsParticleSystem::Step(b2World& world, float dt)
{
    if (Count() == 0) return;
    if (dt > 0) {
        const b2Vec2 gravity = dt * gravityScale * world.GetGravity();
        for (int32_t i = 0; i < Count(); ++i)
            if (!(flags[size_t(i)] & Wall)) velocities[size_t(i)] += gravity;
        std::vector<int32_t> everyone(static_cast<size_t>(Count()));
        std::iota(everyone.begin(), everyone.end(), 0);
        const Pairs pairs = NeighbourPairs(everyone, 2 * radius);
        const std::vector<int32_t> groupOf = GroupNumbers();
        Interact(pairs, groupOf, dt);
        MixColours(pairs);
        PullSprings(dt);
        KeepElasticShapes(dt);
        Collide(world, dt);
        HoldBarriers(groupOf, dt);
        MoveRigidGroups();
        for (int32_t i = 0; i < Count(); ++i) {
            if (flags[size_t(i)] & Wall) {
                velocities[size_t(i)].SetZero();
            } else {
                positions[size_t(i)] += dt * velocities[size_t(i)];
            }
        }
        PlaceRigidGroups();
    }
    RemoveZombies();
    RetireEmptyGroups();
}
