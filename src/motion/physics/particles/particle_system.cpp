#include "motion/physics/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

namespace {

// How many grid points `stride` apart, aligned to the stride, run from `low` to below `high`, and
// the first of them.
double GridLine(float low, float high, float stride, float* first)
{
    *first = std::floor(low / stride) * stride;
    return std::max(0.0, std::ceil((double(high) - double(*first)) / double(stride)));
}

}  // namespace

bool PhysicsParticleSystem::GridFits(const b2Shape& shape) const
{
    const float stride = 2 * radius;
    if (!(stride > 0) || !std::isfinite(stride)) return false;
    b2AABB box;
    shape.ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
    if (!box.lowerBound.IsValid() || !box.upperBound.IsValid()) return false;
    const float far = std::max({std::fabs(box.lowerBound.x), std::fabs(box.lowerBound.y), std::fabs(box.upperBound.x),
                                std::fabs(box.upperBound.y)});
    // Past this the shape's coordinates step by more than the stride, and grid points would fall
    // on each other.
    if (std::nextafter(far, INFINITY) - far > stride) return false;
    float x0 = 0, y0 = 0;
    const double points = GridLine(box.lowerBound.x, box.upperBound.x, stride, &x0) *
                          GridLine(box.lowerBound.y, box.upperBound.y, stride, &y0);
    return points <= double(std::numeric_limits<int32_t>::max() - Count());
}

PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& definition, const b2Shape& shape)
{
    if (!GridFits(shape)) return nullptr;
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    b2AABB box;
    shape.ComputeAABB(&box, identity, 0);
    const float stride = 2 * radius;
    const b2Transform placed(definition.position, b2Rot(definition.angle));
    const int32_t first = Count();
    // Grid points aligned to the stride, so neighbouring groups line up; each is counted from the
    // first, so the rows and columns end whatever the stride's rounding.
    float x0 = 0, y0 = 0;
    const int64_t columns = int64_t(GridLine(box.lowerBound.x, box.upperBound.x, stride, &x0));
    const int64_t rows = int64_t(GridLine(box.lowerBound.y, box.upperBound.y, stride, &y0));
    bool full = false;
    for (int64_t row = 0; row < rows && !full; ++row) {
        for (int64_t column = 0; column < columns; ++column) {
            const b2Vec2 local(x0 + float(column) * stride, y0 + float(row) * stride);
            if (!shape.TestPoint(identity, local)) continue;
            const b2Vec2 at = b2Mul(placed, local);
            const b2Vec2 offset = at - definition.position;
            const b2Vec2 velocity = definition.linearVelocity + b2Cross(definition.angularVelocity, offset);
            if (Create(definition.particleFlags, at, velocity, definition.colour, definition.userData) < 0) {
                full = true;
                break;
            }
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

// The group readings leave lost particles out, as the group's motion does.
b2Vec2 PhysicsParticleSystem::GroupMean(const PhysicsParticleGroup& group, const std::vector<b2Vec2>& values) const
{
    b2Vec2 sum(0, 0);
    float count = 0;
    for (int32_t i = group.first; i < group.last; ++i) {
        if (Lost(i)) continue;
        sum += values[size_t(i)];
        count += 1;
    }
    return count > 0 ? (1.0f / count) * sum : sum;
}

b2Vec2 PhysicsParticleSystem::GroupCentre(const PhysicsParticleGroup& group) const { return GroupMean(group, positions); }

b2Vec2 PhysicsParticleSystem::GroupVelocity(const PhysicsParticleGroup& group) const { return GroupMean(group, velocities); }

float PhysicsParticleSystem::GroupInertia(const PhysicsParticleGroup& group) const
{
    const b2Vec2 centre = GroupCentre(group);
    float sum = 0;
    for (int32_t i = group.first; i < group.last; ++i)
        if (!Lost(i)) sum += (positions[size_t(i)] - centre).LengthSquared();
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
        if (!Lost(i)) sum += b2Cross(positions[size_t(i)] - centre, velocities[size_t(i)] - velocity);
    return ParticleMass() * sum / inertia;
}

bool PhysicsParticleSystem::CellNumber(float coordinate, float cell, int64_t* number)
{
    const float at = std::floor(coordinate / cell);
    if (!(at >= -2147483648.0f && at < 2147483648.0f)) return false;
    *number = int64_t(at);
    return true;
}

PhysicsParticleSystem::Pairs PhysicsParticleSystem::NeighbourPairs(const std::vector<int32_t>& indices, float reach) const
{
    const float cell = reach;
    struct Placed {
        int32_t index;
        int64_t x, y;
    };
    std::vector<Placed> placed;
    placed.reserve(indices.size());
    for (int32_t i : indices) {
        int64_t x = 0, y = 0;
        if (Lost(i) || !CellNumber(positions[size_t(i)].x, cell, &x) || !CellNumber(positions[size_t(i)].y, cell, &y)) continue;
        placed.push_back({i, x, y});
    }
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    cells.reserve(placed.size());
    for (const Placed& at : placed) cells[CellKey(at.x, at.y)].push_back(at.index);
    Pairs pairs;
    const float reachSquared = reach * reach;
    for (const Placed& at : placed) {
        const b2Vec2 p = positions[size_t(at.index)];
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx) {
                auto found = cells.find(CellKey(at.x + dx, at.y + dy));
                if (found == cells.end()) continue;
                for (int32_t j : found->second)
                    if (j > at.index && (positions[size_t(j)] - p).LengthSquared() < reachSquared) pairs.emplace_back(at.index, j);
            }
        }
    }
    return pairs;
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
        Collide(world, dt, groupOf);
        HoldBarriers(groupOf, dt);
        MoveRigidGroups();
        const std::vector<RigidContact> contacts = CollideRigidGroups(world, dt);
        for (int32_t i = 0; i < Count(); ++i) {
            if (flags[size_t(i)] & Wall) {
                velocities[size_t(i)].SetZero();
            } else {
                positions[size_t(i)] += dt * velocities[size_t(i)];
            }
        }
        PlaceRigidGroups();
        LeaveFixtures(contacts);
    }
    RemoveZombies();
    RetireEmptyGroups();
}
