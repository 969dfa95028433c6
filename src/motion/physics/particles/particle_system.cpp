#include "motion/physics/particles/particle_system.h"

#include "motion/physics/particles/particle_neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

int32_t PhysicsParticleSystem::Create(uint32_t particleFlags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour,
                                      int32_t data)
{
    if (Room() <= 0) return -1;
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

int64_t PhysicsParticleSystem::Room() const
{
    const int64_t most = maxCount > 0 ? std::min(maxCount, kMostParticles) : kMostParticles;
    return std::max<int64_t>(0, most - Count());
}

namespace {

// How many grid points `stride` apart, aligned to the stride, run from `low` to below `high`, and
// the first of them.
double GridLine(float low, float high, float stride, float* first)
{
    *first = std::floor(low / stride) * stride;
    return std::max(0.0, std::ceil((double(high) - double(*first)) / double(stride)));
}

// The grid of a group's shape, in the shape's own frame: points one stride apart, aligned to the
// stride, over the shape's box.
struct ShapeGrid {
    float stride = 0;
    float x0 = 0, y0 = 0;
    int64_t columns = 0, rows = 0;
    b2AABB box;
};

// The grid of the shape, or false when it cannot be laid: a stride that is not finite and above 0,
// a spacing the shape's coordinates cannot tell apart (grid points would fall on each other), more
// points than particle indices reach, or more rows than are worth counting.
bool LayGrid(const b2Shape& shape, float stride, ShapeGrid* grid)
{
    if (!(stride > 0) || !std::isfinite(stride)) return false;
    shape.ComputeAABB(&grid->box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
    const b2AABB& box = grid->box;
    if (!box.lowerBound.IsValid() || !box.upperBound.IsValid()) return false;
    const float far = std::max({std::fabs(box.lowerBound.x), std::fabs(box.lowerBound.y), std::fabs(box.upperBound.x),
                                std::fabs(box.upperBound.y)});
    if (std::nextafter(far, INFINITY) - far > stride) return false;
    grid->stride = stride;
    const double columns = GridLine(box.lowerBound.x, box.upperBound.x, stride, &grid->x0);
    const double rows = GridLine(box.lowerBound.y, box.upperBound.y, stride, &grid->y0);
    // Rows are counted one by one; past this many only a shape thinner than the spacing could
    // still hold no more particles than a system takes.
    if (columns * rows > double(std::numeric_limits<int32_t>::max()) || rows > 4.0 * PhysicsParticleSystem::kMostParticles) return false;
    grid->columns = int64_t(columns);
    grid->rows = int64_t(rows);
    return true;
}

// Where the row at y crosses the shape (a circle or a convex polygon), or false when it misses.
bool RowSpan(const b2Shape& shape, float y, float* from, float* to)
{
    if (shape.GetType() == b2Shape::e_circle) {
        const auto& circle = static_cast<const b2CircleShape&>(shape);
        const float rise = y - circle.m_p.y;
        const float square = circle.m_radius * circle.m_radius - rise * rise;
        if (square < 0) return false;
        *from = circle.m_p.x - std::sqrt(square);
        *to = circle.m_p.x + std::sqrt(square);
        return true;
    }
    if (shape.GetType() != b2Shape::e_polygon) return false;
    const auto& polygon = static_cast<const b2PolygonShape&>(shape);
    *from = INFINITY;
    *to = -INFINITY;
    for (int32_t k = 0; k < polygon.m_count; ++k) {
        const b2Vec2 a = polygon.m_vertices[k];
        const b2Vec2 b = polygon.m_vertices[(k + 1) % polygon.m_count];
        if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
        const float x = a.y == b.y ? a.x : a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        const float other = a.y == b.y ? b.x : x;
        *from = std::min({*from, x, other});
        *to = std::max({*to, x, other});
    }
    return *from <= *to;
}

// Calls visit(y, first, last) for each grid row, with the row's coordinate and its first and last
// column inside the shape (last < first when none), while visit returns true. A convex shape's
// points on a row run without a gap, so the row's crossing of the shape finds the run, and its
// ends are settled point by point with the shape's own test: the cost is per row, not per point.
template <typename Visit>
void VisitGridRows(const b2Shape& shape, const ShapeGrid& grid, Visit visit)
{
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    const auto inside = [&](int64_t column, float y) { return shape.TestPoint(identity, b2Vec2(grid.x0 + float(column) * grid.stride, y)); };
    for (int64_t row = 0; row < grid.rows; ++row) {
        const float y = grid.y0 + float(row) * grid.stride;
        float from = 0, to = 0;
        int64_t first = 0, last = -1;
        if (RowSpan(shape, y, &from, &to)) {
            first = std::max<int64_t>(0, int64_t(std::floor((from - grid.x0) / grid.stride)) - 1);
            last = std::min<int64_t>(grid.columns - 1, int64_t(std::ceil((to - grid.x0) / grid.stride)) + 1);
            while (first <= last && !inside(first, y)) ++first;
            while (first <= last && !inside(last, y)) --last;
        }
        if (!visit(y, first, last)) return;
    }
}

}  // namespace

int64_t PhysicsParticleSystem::GroupSize(const b2Shape& shape) const
{
    ShapeGrid grid;
    if (!LayGrid(shape, 2 * radius, &grid)) return -1;
    const int64_t room = Room();
    int64_t size = 0;
    VisitGridRows(shape, grid, [&](float, int64_t first, int64_t last) {
        size += std::max<int64_t>(0, last - first + 1);
        return size <= room;
    });
    return size <= room ? size : -1;
}

PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& definition, const b2Shape& shape)
{
    const int64_t size = GroupSize(shape);
    if (size <= 0) return nullptr;
    ShapeGrid grid;
    LayGrid(shape, 2 * radius, &grid);
    const b2Transform placed(definition.position, b2Rot(definition.angle));
    const int32_t first = Count();
    // Room for the whole group at once, growing by half as pushing would, so the arrays are
    // copied once and not several times over.
    const auto reserve = [&](auto& array) {
        if (size_t(first + size) > array.capacity()) array.reserve(std::max(size_t(first + size), array.capacity() * 3 / 2));
    };
    reserve(flags);
    reserve(positions);
    reserve(velocities);
    reserve(colours);
    reserve(userData);
    reserve(restPositions);
    // Grid points aligned to the stride, so neighbouring groups line up; each is counted from the
    // first, so the rows and columns end whatever the stride's rounding.
    VisitGridRows(shape, grid, [&](float y, int64_t firstColumn, int64_t lastColumn) {
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            const b2Vec2 at = b2Mul(placed, b2Vec2(grid.x0 + float(column) * grid.stride, y));
            const b2Vec2 velocity = definition.linearVelocity + b2Cross(definition.angularVelocity, at - definition.position);
            Create(definition.particleFlags, at, velocity, definition.colour, definition.userData);
        }
        return true;
    });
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
    lastImpulses.clear();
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

bool PhysicsParticleSystem::ShapeHeld(std::initializer_list<const PhysicsParticleGroup*> parts) const
{
    const auto visit = [&](auto use) {
        for (const PhysicsParticleGroup* part : parts)
            for (int32_t i = part->first; i < part->last; ++i)
                if (!Lost(i)) use(positions[size_t(i)]);
    };
    double x = 0, y = 0, count = 0;
    visit([&](b2Vec2 p) {
        x += p.x;
        y += p.y;
        count += 1;
    });
    if (count == 0) return true;
    x /= count;
    y /= count;
    double span = 0, inertia = 0;
    visit([&](b2Vec2 p) {
        const double square = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        span = std::max(span, std::sqrt(square));
        inertia += square;
    });
    const float far = float(span);
    return inertia <= double(std::numeric_limits<float>::max()) && std::nextafter(far, INFINITY) - far <= kHeapCell * 2 * radius;
}

bool PhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* keep, PhysicsParticleGroup* merged)
{
    bool elastic = false;
    for (const PhysicsParticleGroup* part : {keep, merged})
        for (int32_t i = part->first; i < part->last && !elastic; ++i) elastic = (flags[size_t(i)] & Elastic) != 0;
    if (((keep->groupFlags & RigidGroup) || elastic) && !ShapeHeld({keep, merged})) return false;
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
    return true;
}

void PhysicsParticleSystem::TakeRestShape(PhysicsParticleGroup& group)
{
    for (int32_t i = group.first; i < group.last; ++i) restPositions[size_t(i)] = positions[size_t(i)];
    group.restOrigin = group.position;
    group.restAngle = group.angle;
}

bool PhysicsParticleSystem::SetGroupFlags(PhysicsParticleGroup& group, uint32_t groupFlags)
{
    if ((groupFlags & RigidGroup) && !(group.groupFlags & RigidGroup)) {
        if (!ShapeHeld({&group})) return false;
        TakeRestShape(group);
    }
    group.groupFlags = groupFlags;
    return true;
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
    double x = 0, y = 0, count = 0;
    for (int32_t i = group.first; i < group.last; ++i) {
        if (Lost(i)) continue;
        x += values[size_t(i)].x;
        y += values[size_t(i)].y;
        count += 1;
    }
    return count > 0 ? b2Vec2(float(x / count), float(y / count)) : b2Vec2(0, 0);
}

b2Vec2 PhysicsParticleSystem::GroupCentre(const PhysicsParticleGroup& group) const { return GroupMean(group, positions); }

b2Vec2 PhysicsParticleSystem::GroupVelocity(const PhysicsParticleGroup& group) const { return GroupMean(group, velocities); }

float PhysicsParticleSystem::GroupInertia(const PhysicsParticleGroup& group) const
{
    return float(double(ParticleMass()) * SquaredOffsets(group));
}

double PhysicsParticleSystem::SquaredOffsets(const PhysicsParticleGroup& group) const
{
    const b2Vec2 centre = GroupCentre(group);
    double sum = 0;
    for (int32_t i = group.first; i < group.last; ++i) {
        if (Lost(i)) continue;
        const double x = double(positions[size_t(i)].x) - centre.x, y = double(positions[size_t(i)].y) - centre.y;
        sum += x * x + y * y;
    }
    return sum;
}

float PhysicsParticleSystem::GroupAngularVelocity(const PhysicsParticleGroup& group) const
{
    const double inertia = SquaredOffsets(group);
    if (!(inertia > 0)) return 0;
    const b2Vec2 centre = GroupCentre(group);
    const b2Vec2 velocity = GroupVelocity(group);
    double sum = 0;
    for (int32_t i = group.first; i < group.last; ++i) {
        if (Lost(i)) continue;
        const b2Vec2 relative = velocities[size_t(i)] - velocity;
        sum += (double(positions[size_t(i)].x) - centre.x) * relative.y - (double(positions[size_t(i)].y) - centre.y) * relative.x;
    }
    return float(sum / inertia);
}

bool PhysicsParticleSystem::CellNumber(float coordinate, float cell, int64_t* number)
{
    const float at = std::floor(coordinate / cell);
    if (!(at >= -2147483648.0f && at < 2147483648.0f)) return false;
    *number = int64_t(at);
    return true;
}

// Each listed particle's nearest within reach, at most kMostNeighbours of them, make its pairs;
// a pair is kept when either of its particles keeps the other, and made once: by the lower
// numbered when it keeps the other, else by the higher. The pairs number at most
// kMostNeighbours a particle (one more when chained) wherever the particles stand.
PhysicsParticleSystem::Pairs PhysicsParticleSystem::NeighbourPairs(const std::vector<int32_t>& indices, float reach, bool chained) const
{
    std::vector<int32_t> placed;
    std::vector<b2Vec2> points;
    placed.reserve(indices.size());
    points.reserve(indices.size());
    for (int32_t i : indices) {
        int64_t cell = 0;
        if (Lost(i) || !CellNumber(positions[size_t(i)].x, reach, &cell) || !CellNumber(positions[size_t(i)].y, reach, &cell)) continue;
        placed.push_back(i);
        points.push_back(positions[size_t(i)]);
    }
    const NearestPoints search(points, reach);
    // The nearest of each placed particle, by place number, as runs of one list.
    std::vector<int32_t> nearest;
    std::vector<size_t> runs(placed.size() + 1, 0);
    std::vector<int32_t> found;
    for (size_t k = 0; k < placed.size(); ++k) {
        search.Nearest(int32_t(k), kMostNeighbours, found);
        nearest.insert(nearest.end(), found.begin(), found.end());
        runs[k + 1] = nearest.size();
    }
    const auto keeps = [&](size_t k, int32_t other) {
        return std::find(nearest.begin() + std::ptrdiff_t(runs[k]), nearest.begin() + std::ptrdiff_t(runs[k + 1]), other) !=
               nearest.begin() + std::ptrdiff_t(runs[k + 1]);
    };
    // Room for every pair at once: grown pair by pair, the list of a crowd (twelve pairs a particle)
    // was copied over and over into fresh memory.
    Pairs pairs;
    pairs.reserve(nearest.size() + (chained ? placed.size() : 0));
    for (size_t k = 0; k < placed.size(); ++k) {
        for (size_t n = runs[k]; n < runs[k + 1]; ++n) {
            const size_t other = size_t(nearest[n]);
            if (other > k) {
                pairs.emplace_back(placed[k], placed[other]);
            } else if (!keeps(other, int32_t(k))) {
                pairs.emplace_back(placed[other], placed[k]);
            }
        }
        const size_t next = k + 1;
        if (chained && next < placed.size() && b2DistanceSquared(points[k], points[next]) < reach * reach && !keeps(k, int32_t(next)) &&
            !keeps(next, int32_t(k)))
            pairs.emplace_back(placed[k], placed[next]);
    }
    return pairs;
}

namespace {

struct HeapCell {
    int64_t x, y;
    int32_t set;
    bool operator==(const HeapCell&) const = default;
};

struct HeapCellHash {
    size_t operator()(const HeapCell& cell) const
    {
        return std::hash<uint64_t>()(uint64_t(cell.x) * 73856093u ^ uint64_t(cell.y) * 19349663u ^ uint64_t(int64_t(cell.set)) * 83492791u);
    }
};

}  // namespace

std::vector<int32_t> PhysicsParticleSystem::HeapedApart(const std::vector<int32_t>& indices, const std::vector<int32_t>& setOf, float share,
                                                       std::vector<int32_t>* standsFor) const
{
    const float cell = share * 2 * radius;
    std::unordered_map<HeapCell, int32_t, HeapCellHash> taken;
    taken.reserve(indices.size());
    std::vector<int32_t> kept;
    for (int32_t i : indices) {
        HeapCell at{0, 0, setOf[size_t(i)]};
        int32_t first = i;
        if (CellNumber(positions[size_t(i)].x, cell, &at.x) && CellNumber(positions[size_t(i)].y, cell, &at.y))
            first = taken.try_emplace(at, i).first->second;
        if (first == i) kept.push_back(i);
        if (standsFor != nullptr) (*standsFor)[size_t(i)] = first;
    }
    return kept;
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
    lastImpulses.clear();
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

void PhysicsParticleSystem::Step(b2World& world, float dt, float whole)
{
    if (Count() == 0) return;
    if (dt > 0) {
        wholeStep = std::max(dt, whole);
        shifts.assign(size_t(Count()), b2Vec2(0, 0));
        shiftedBodies.clear();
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
        const std::vector<int32_t> free = FreeParticles(groupOf);
        std::vector<int32_t> pressed;
        const std::vector<b2Vec2> begun = positions;
        CarryRigidGroups(world, dt);
        Collide(world, dt, free, &pressed);
        const std::vector<b2Vec2> met = velocities;
        // The barrier lines' holds change velocities after the contact solve and may press a
        // particle into a wall row or a rigid group, as the solve may press one across a line:
        // where a hold changed a velocity, the solve goes once more, only pushing further, and the
        // lines hold again.
        std::vector<RigidContact> contacts = SolveContacts(world, dt, pressed, false);
        const std::vector<b2Vec2> solved = velocities;
        HoldBarriers(groupOf, begun, dt);
        if (velocities != solved) {
            contacts = SolveContacts(world, dt, pressed, true);
            HoldBarriers(groupOf, begun, dt);
        }
        const std::vector<b2Vec2> held = velocities;
        // What changed a free particle's velocity since it met the fixtures (a rigid group's or a
        // wall particle's push, a barrier line), or shifted it out of an overlap, may not carry it
        // into one, nor may a dynamic body's fixture that the solve alone answered: it meets them again,
        // and stops short of the wall particles.
        std::vector<int32_t> pushed;
        for (int32_t i : free)
            if (!(velocities[size_t(i)] == met[size_t(i)]) || shifts[size_t(i)].LengthSquared() > 0 ||
                std::binary_search(pressed.begin(), pressed.end(), i) || NearShiftedBody(positions[size_t(i)]))
                pushed.push_back(i);
        Collide(world, dt, pushed, nullptr);
        StopAtWallParticles(pushed, dt);
        // A rigid group a moving fixture pushed may now close in on another group or on particles:
        // the solve goes once more, only pushing further, and what it changed meets the fixtures again.
        if (StopAtFixtures(world, dt)) {
            const std::vector<b2Vec2> stopped = velocities, stoppedShifts = shifts;
            contacts = SolveContacts(world, dt, pressed, true);
            std::vector<int32_t> turned;
            for (int32_t i : free)
                if (!(velocities[size_t(i)] == stopped[size_t(i)]) || !(shifts[size_t(i)] == stoppedShifts[size_t(i)]))
                    turned.push_back(i);
            Collide(world, dt, turned, nullptr);
            StopAtFixtures(world, dt);
        }
        const bool followed = FollowBehindBodies(world, dt);
        // A fixture's carry of a free particle, or its turn of a rigid barrier row, comes after
        // the holds, as does a rigid row's move held back behind a dynamic body: the free
        // particles meet the firm lines once more where those now take them
        // (lines of free barrier particles give way, and a heap of them would push its own
        // particles into the fixtures they have just met).
        if (velocities != held || followed) HoldBarriers(groupOf, begun, dt, true, true);
        for (int32_t i = 0; i < Count(); ++i)
            if (flags[size_t(i)] & Wall) velocities[size_t(i)].SetZero();
        positions = StepEnds(dt);
        PlaceRigidGroups();
        LeaveFixtures(world, contacts);
        KeepOutOfBodies(world, free, begun, dt);
        EaseOutOfBodies(world, free);
    }
    RemoveZombies();
    RetireEmptyGroups();
}
