// Seeded random particle scenes checked against the solver's invariants, frame after frame, over
// every particle. A scene (lengths in metres, 1 m = 10 px, inside an 80 m square room of edges)
// combines static and moving fixtures (thick and thin boxes, edges, chains), rows and groups of wall
// particles, barrier lines still and driven, heaps of particles made on one point, and groups of
// every flag made at random sizes and thrown at up to 400 m/s (4,000 px/s). Each frame holds:
// - no particle lies deeper in a fixture than kFixtureTolerance radii, and none crosses a static
//   fixture's shape between two frames;
// - none crosses a wall row or enters a wall block, none crosses a barrier line of another group;
// - no rigid group's member lies inside another rigid group's member deeper than kRigidDepth
//   diameters;
// - every position and velocity is finite;
// - the process's peak resident memory grows by less than kMemoryBound over the scene.
// Every broken invariant fails the test. ParticleScenes.Generated runs kCiScenes seeds and kLongRunSeeds;
// scripts/particle-scenes runs the disabled long run over more.
#include "motion/physics/fixture_distance.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"

#include "build_slowdown.h"
#include "process_memory.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Scenes = PhysicsParticleSystem;

constexpr float kRoom = 80;
constexpr int kFrames = 90;
// A sanitized build runs kBuildSlowdown times fewer, so that the program keeps within its time limit.
constexpr int kCiScenes = int(240 / kBuildSlowdown);
// Seeds of the long run whose scenes once broke an invariant, run in CI as well: a particle sent
// from a floor into a wall, one closing in on a box drawing away, one pressed into a wall row or
// across a barrier line by the holds and the contact solve in turn, one carried back across a
// barrier line by another line's push, a heavy rigid group pressing a light one into a wall, a
// moving box closing on a room's edge over a heap, a rigid group thrown into a heap carrying its
// particles into a wall when their push out of it was held back, a particle held against a driven
// barrier row that the heap's lines then turned across it, a rigid group shoved by an elastic one
// into a room wall faster than its contacts were gathered for, a particle squeezed between a driven
// barrier row and a heap's line closing on it that the heap's line pushed back across the row.
constexpr uint32_t kLongRunSeeds[] = {1281, 1520, 1582, 1606, 1623, 1999, 2011, 2131, 2137, 2175, 2277, 2360,
                                      2371, 2383, 2394, 2434, 2550, 2580, 3252, 3286, 4181, 4504, 6448, 9693};
// The most a moving box is turned, in radians.
constexpr float kMostTurn = 0.5f;
// How deep a particle's centre may come into a fixture's skin, in radii.
constexpr float kFixtureTolerance = 0.25f;
// How deep a rigid group's member may lie in another rigid group's, in diameters.
constexpr float kRigidDepth = 0.25f;
// The most a scene's frames may add to the process's peak resident memory; the address sanitizer
// also keeps up to 256 MB of freed blocks resident (its quarantine) and pads every block.
#if defined(ZOROVE_SANITIZE)
constexpr double kMemoryBound = 64e6 + 256e6;
#else
constexpr double kMemoryBound = 64e6;
#endif

enum Invariant { InFixture, ThroughFixture, ThroughWall, ThroughBarrier, RigidOverlap, NotFinite, Memory, kInvariants };
const char* const kInvariantNames[kInvariants] = {"inside a fixture", "through a fixture", "through a wall row", "across a barrier line",
                                                   "rigid groups overlapping", "not finite", "memory"};

class Random {
public:
    explicit Random(uint32_t seed) : engine(seed) {}
    // Uniform in [low, high).
    float Between(float low, float high) { return low + (high - low) * float(engine() >> 8) * (1.0f / 16777216.0f); }
    int Below(int count) { return int(engine() % uint32_t(count)); }
    bool OneIn(int count) { return Below(count) == 0; }

private:
    std::mt19937 engine;
};

struct Box {
    b2Vec2 low, high;
    bool Overlaps(const Box& other) const
    {
        return low.x < other.high.x && other.low.x < high.x && low.y < other.high.y && other.low.y < high.y;
    }
};

// A horizontal block of wall particles, rows x columns one diameter apart from `corner`.
struct WallBlock {
    b2Vec2 corner;
    int columns, rows;
};

// A line of barrier particles: still (a row of wall and barrier particles) or a driven rigid row.
struct BarrierLine {
    int32_t first, last;  // the particles' range
    const PhysicsParticleGroup* group;  // the driven row's, or null
    b2Vec2 velocity;
};

struct Scene {
    explicit Scene(uint32_t seed) : world(0.1f, 60), random(seed) {}

    Scenes& particles() { return world.Particles(); }
    float diameter() { return 2 * world.Particles().radius; }

    // A place for a box of this size that overlaps nothing placed yet, or false.
    bool Place(b2Vec2 size, float top, float bottom, Box* placed)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const b2Vec2 low(random.Between(2, kRoom - 2 - size.x), random.Between(top, std::max(top, bottom - size.y)));
            const Box box{low, low + size};
            const Box margin{box.low - b2Vec2(diameter(), diameter()), box.high + b2Vec2(diameter(), diameter())};
            if (std::any_of(taken.begin(), taken.end(), [&](const Box& other) { return other.Overlaps(margin); })) continue;
            if (box.high.x > kRoom - 1 || box.high.y > kRoom - 1) continue;
            taken.push_back(box);
            *placed = box;
            return true;
        }
        return false;
    }

    void Room()
    {
        b2BodyDef definition;
        b2Body* walls = world.Library().CreateBody(&definition);
        const b2Vec2 corners[] = {{0, 0}, {kRoom, 0}, {kRoom, kRoom}, {0, kRoom}};
        for (int i = 0; i < 4; ++i) {
            b2EdgeShape edge;
            edge.SetTwoSided(corners[i], corners[(i + 1) % 4]);
            walls->CreateFixture(&edge, 0);
        }
    }

    void Fixture()
    {
        const int kind = random.Below(4);
        const bool thin = random.OneIn(2);
        const b2Vec2 size(random.Between(4, 20), kind == 0 ? (thin ? random.Between(0.05f, 0.3f) : random.Between(1, 6)) : random.Between(1, 6));
        const bool moving = kind == 0 && random.OneIn(3);
        // A moving box is turned up to kMostTurn either way: its place holds it at any such turn.
        const float reach = std::sin(kMostTurn);
        const b2Vec2 room = moving ? size + b2Vec2(reach * size.y, reach * size.x) : size;
        Box box;
        if (!Place(room, 20, kRoom - 2, &box)) return;
        b2BodyDef definition;
        definition.type = moving ? b2_kinematicBody : b2_staticBody;
        definition.position = 0.5f * (box.low + box.high);
        if (moving) definition.linearVelocity.Set(random.Between(-3, 3), random.Between(-3, 3));
        b2Body* body = world.Library().CreateBody(&definition);
        if (moving) {
            movers.push_back(body);
        } else {
            still.push_back(box);
        }
        const b2Vec2 half = 0.5f * size;
        static const char* const kKinds[] = {"box", "edge", "chain", "loop"};
        Made(std::string(moving ? "moving " : "") + (kind == 0 && thin ? "thin " : "") + kKinds[kind]);
        if (kind == 0) {
            b2PolygonShape shape;
            shape.SetAsBox(half.x, half.y, b2Vec2(0, 0), moving ? random.Between(-kMostTurn, kMostTurn) : 0);
            body->CreateFixture(&shape, 0);
        } else if (kind == 1) {
            b2EdgeShape edge;
            edge.SetTwoSided(b2Vec2(-half.x, -half.y), b2Vec2(half.x, half.y));
            body->CreateFixture(&edge, 0);
        } else {
            std::vector<b2Vec2> points;
            const int count = 3 + random.Below(4);
            for (int k = 0; k < count; ++k)
                points.emplace_back(-half.x + 2 * half.x * float(k) / float(count - 1), random.Between(-half.y, half.y));
            b2ChainShape chain;
            if (kind == 2) {
                chain.CreateChain(points.data(), count, points.front(), points.back());
            } else {
                // A closed loop round the box's edge.
                const b2Vec2 loop[] = {-half, b2Vec2(half.x, -half.y), half, b2Vec2(-half.x, half.y)};
                chain.CreateLoop(loop, 4);
            }
            body->CreateFixture(&chain, 0);
        }
    }

    void Walls()
    {
        const int columns = 4 + random.Below(30);
        const int rows = 1 + random.Below(3);
        Box box;
        if (!Place(b2Vec2(float(columns - 1) * diameter(), float(rows - 1) * diameter()), 20, kRoom - 2, &box)) return;
        const bool asGroup = random.OneIn(2);
        if (asGroup) {
            b2PolygonShape shape;
            const float extra = 0.45f * diameter();
            shape.SetAsBox(0.5f * (box.high.x - box.low.x) + extra, 0.5f * (box.high.y - box.low.y) + extra);
            PhysicsParticleGroupDef definition;
            definition.particleFlags = Scenes::Wall;
            definition.position = 0.5f * (box.low + box.high);
            const PhysicsParticleGroup* group = particles().CreateGroup(definition, shape);
            if (group == nullptr) return;
            groups.push_back(group);
            still.push_back(box);
            Made("wall group");
            // The grid lies on whole diameters, so the block is wherever its particles went.
            b2Vec2 low = particles().positions[size_t(group->first)], high = low;
            for (int32_t i = group->first; i < group->last; ++i) {
                low = b2Min(low, particles().positions[size_t(i)]);
                high = b2Max(high, particles().positions[size_t(i)]);
            }
            walls.push_back({low, int(std::lround((high.x - low.x) / diameter())) + 1, int(std::lround((high.y - low.y) / diameter())) + 1});
            return;
        }
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                particles().Create(Scenes::Wall, box.low + diameter() * b2Vec2(float(column), float(row)), b2Vec2(0, 0), {}, 0);
        Made("wall rows " + std::to_string(columns) + " x " + std::to_string(rows));
        walls.push_back({box.low, columns, rows});
        still.push_back(box);
    }

    void Barrier()
    {
        const int count = 6 + random.Below(25);
        if (random.OneIn(2)) {
            const float spacing = 1.45f * diameter();
            Box box;
            if (!Place(b2Vec2(float(count - 1) * spacing, 0), 20, kRoom - 2, &box)) return;
            const int32_t first = particles().Count();
            for (int k = 0; k < count; ++k)
                particles().Create(Scenes::Wall | Scenes::Barrier, box.low + b2Vec2(spacing * float(k), 0), b2Vec2(0, 0), {}, 0);
            barriers.push_back({first, particles().Count(), nullptr, b2Vec2(0, 0)});
            still.push_back(box);
            Made("still barrier line");
            return;
        }
        Box box;
        if (!Place(b2Vec2(float(count) * diameter(), diameter()), 20, kRoom - 2, &box)) return;
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * float(count) * diameter() - 0.01f * diameter(), 0.49f * diameter());
        PhysicsParticleGroupDef definition;
        definition.particleFlags = Scenes::Barrier;
        definition.groupFlags = Scenes::RigidGroup;
        definition.position = 0.5f * (box.low + box.high);
        const PhysicsParticleGroup* group = particles().CreateGroup(definition, shape);
        if (group == nullptr) return;
        groups.push_back(group);
        Made("driven barrier row");
        barriers.push_back({group->first, group->last, group, b2Vec2(random.Between(-8, 8), random.Between(-8, 8))});
    }

    void Group()
    {
        static constexpr uint32_t kFlags[] = {0, Scenes::Elastic, 0, Scenes::Spring, Scenes::Viscous, Scenes::Powder, Scenes::Tensile,
                                              Scenes::ColourMixing, Scenes::Reactive, Scenes::Repulsive, Scenes::StaticPressure};
        const int pick = random.Below(int(std::size(kFlags)));
        uint32_t flags = kFlags[pick];
        if (random.OneIn(3)) flags |= kFlags[random.Below(int(std::size(kFlags)))];
        const uint32_t groupFlags = pick == 2 ? Scenes::RigidGroup : random.OneIn(6) ? Scenes::SolidGroup : 0;
        const int columns = 1 + random.Below(14), rows = 1 + random.Below(14);
        Box box;
        if (!Place(diameter() * b2Vec2(float(columns), float(rows)), 2, kRoom - 2, &box)) return;
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * diameter() * float(columns) - 0.01f * diameter(), 0.5f * diameter() * float(rows) - 0.01f * diameter());
        PhysicsParticleGroupDef definition;
        definition.particleFlags = flags;
        definition.groupFlags = groupFlags;
        definition.position = 0.5f * (box.low + box.high);
        definition.angle = random.Between(-0.3f, 0.3f);
        const float speed = random.OneIn(3) ? random.Between(0, 400) : random.Between(0, 40);
        const float heading = random.Between(0, 2 * b2_pi);
        definition.linearVelocity.Set(speed * std::cos(heading), speed * std::sin(heading));
        definition.angularVelocity = random.Between(-3, 3);
        definition.colour = {uint8_t(random.Below(256)), uint8_t(random.Below(256)), uint8_t(random.Below(256)), 255};
        if (const PhysicsParticleGroup* group = particles().CreateGroup(definition, shape)) {
            groups.push_back(group);
            Made("group of flags " + std::to_string(flags) + (groupFlags != 0 ? ", group flags " + std::to_string(groupFlags) : "") + ", " +
                 std::to_string(columns) + " x " + std::to_string(rows) + " at " + std::to_string(int(speed)) + " m/s");
        }
    }

    // Particles made on one point, as a script emitting at one spot makes them.
    void Heap()
    {
        Box box;
        if (!Place(b2Vec2(diameter(), diameter()), 2, kRoom - 2, &box)) return;
        const int count = 50 + random.Below(1500);
        static constexpr uint32_t kFlags[] = {0, Scenes::Viscous, Scenes::Powder, Scenes::Wall, Scenes::Wall | Scenes::Barrier, Scenes::Barrier};
        const uint32_t flags = kFlags[random.Below(int(std::size(kFlags)))];
        for (int k = 0; k < count; ++k) particles().Create(flags, box.low, b2Vec2(0, 0), {}, 0);
        Made("heap of " + std::to_string(count) + " of flags " + std::to_string(flags) + " on one point");
    }

    void Build()
    {
        world.SetGravity(0, random.OneIn(5) ? 0 : 10);
        particles().radius = random.Between(0.15f, 0.6f);
        Room();
        for (int k = random.Below(5); k > 0; --k) Fixture();
        for (int k = random.Below(3); k > 0; --k) Walls();
        for (int k = random.Below(3); k > 0; --k) Barrier();
        for (int k = 1 + random.Below(6); k > 0; --k) Group();
        if (random.OneIn(3)) Heap();
    }

    void Made(const std::string& thing) { made += (made.empty() ? "" : "; ") + thing; }

    // Driven barrier rows keep their speed; a moving box stops short of the room's edges and of
    // the still fixtures, wall blocks and barrier lines (their particles' centres), a diameter and a
    // half away: a kinematic box closing on something still crushes whatever lies between, which
    // no solver can keep out of both.
    void Drive()
    {
        const float gap = 1.5f * diameter();
        for (b2Body* body : movers) {
            b2AABB bounds;
            body->GetFixtureList()->GetShape()->ComputeAABB(&bounds, body->GetTransform(), 0);
            const b2Vec2 step = (1.0f / 60) * body->GetLinearVelocity();
            const Box next{bounds.lowerBound + step - b2Vec2(gap, gap), bounds.upperBound + step + b2Vec2(gap, gap)};
            const bool leaves = next.low.x < 0 || next.low.y < 0 || next.high.x > kRoom || next.high.y > kRoom;
            if (leaves || std::any_of(still.begin(), still.end(), [&](const Box& other) { return other.Overlaps(next); }))
                body->SetLinearVelocity(b2Vec2(0, 0));
        }
        for (const BarrierLine& line : barriers)
            if (line.group != nullptr)
                for (int32_t i = line.first; i < line.last; ++i) particles().velocities[size_t(i)] = line.velocity;
    }

    CPhysicsWorld world;
    Random random;
    std::vector<Box> taken;
    std::vector<WallBlock> walls;
    std::vector<BarrierLine> barriers;
    std::vector<const PhysicsParticleGroup*> groups;
    std::vector<b2Body*> movers;  // the moving boxes
    std::vector<Box> still;       // where the still fixtures, wall blocks and barrier lines lie
    std::string made;  // what the scene holds, for its findings
};

struct Finding {
    int frame = -1;
    std::string what;
};

// Checks a scene frame by frame and keeps the first failure of each invariant.
class Checker {
public:
    explicit Checker(Scene& scene) : scene(scene), system(scene.particles()) { Remember(); }

    void Frame(int frame)
    {
        this->frame = frame;
        Finite();
        Fixtures();
        WallRows();
        Barriers();
        RigidOverlaps();
        Remember();
    }

    void Fail(Invariant invariant, const std::string& what)
    {
        if (findings[invariant].frame < 0) findings[invariant] = {frame, what};
    }

    std::array<Finding, kInvariants> findings;

private:
    bool Free(int32_t i) const { return !(system.flags[size_t(i)] & Scenes::Wall); }

    void Remember()
    {
        before = system.positions;
        sides.clear();
        for (const BarrierLine& line : scene.barriers) sides.push_back(Sides(line));
    }

    void Finite()
    {
        for (int32_t i = 0; i < system.Count(); ++i)
            if (system.Lost(i)) return Fail(NotFinite, "particle " + std::to_string(i));
    }

    void Fixtures()
    {
        const float radius = system.radius;
        for (b2Body* body = scene.world.Library().GetBodyList(); body != nullptr; body = body->GetNext()) {
            const bool still = body->GetType() == b2_staticBody;
            for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
                const b2Shape& shape = *fixture->GetShape();
                for (int32_t child = 0; child < shape.GetChildCount(); ++child) {
                    b2AABB box;
                    shape.ComputeAABB(&box, body->GetTransform(), child);
                    for (int32_t i = 0; i < system.Count(); ++i) {
                        if (!Free(i)) continue;
                        const b2Vec2 p = system.positions[size_t(i)];
                        if (p.x < box.lowerBound.x - radius || p.x > box.upperBound.x + radius || p.y < box.lowerBound.y - radius ||
                            p.y > box.upperBound.y + radius) {
                            if (!still) continue;
                            const b2Vec2 was = before[size_t(i)];
                            if (std::max(was.x, p.x) < box.lowerBound.x || std::min(was.x, p.x) > box.upperBound.x ||
                                std::max(was.y, p.y) < box.lowerBound.y || std::min(was.y, p.y) > box.upperBound.y)
                                continue;
                        }
                        const float depth = radius - DistanceToFixture(*fixture, child, p).distance;
                        if (depth > kFixtureTolerance * radius)
                            Fail(InFixture, Describe(i) + " " + std::to_string(depth / radius) + " radii deep in " + Describe(*fixture));
                        if (!still || i >= int32_t(before.size())) continue;
                        b2RayCastInput ray{before[size_t(i)], p, 1};
                        b2RayCastOutput hit;
                        if ((p - before[size_t(i)]).LengthSquared() > 0 && shape.RayCast(&hit, ray, body->GetTransform(), child))
                            Fail(ThroughFixture, Describe(i) + " through " + Describe(*fixture));
                    }
                }
            }
        }
    }

    // What a particle is: its number, flags and group's flags.
    std::string Describe(int32_t i) const
    {
        const PhysicsParticleGroup* group = GroupAt(i);
        return "particle " + std::to_string(i) + " (flags " + std::to_string(system.flags[size_t(i)]) +
               (group != nullptr ? ", group flags " + std::to_string(group->groupFlags) : ", no group") + ")";
    }

    static std::string Describe(const b2Fixture& fixture)
    {
        static const char* const kShapes[] = {"circle", "edge", "box", "chain"};
        const b2BodyType type = fixture.GetBody()->GetType();
        return std::string(type == b2_staticBody ? "a still " : "a moving ") + kShapes[fixture.GetShape()->GetType()];
    }

    const PhysicsParticleGroup* GroupAt(int32_t i) const
    {
        for (const PhysicsParticleGroup* group : scene.groups)
            if (i >= group->first && i < group->last) return group;
        return nullptr;
    }

    // A particle crosses a block of wall particles when its centre comes inside the block's rows,
    // or passes from one side of them to the other, away from the block's ends.
    void WallRows()
    {
        const float diameter = 2 * system.radius;
        for (const WallBlock& block : scene.walls) {
            const float left = block.corner.x + 0.5f * diameter, right = block.corner.x + float(block.columns - 1) * diameter - 0.5f * diameter;
            const float top = block.corner.y, bottom = block.corner.y + float(block.rows - 1) * diameter;
            for (int32_t i = 0; i < system.Count() && i < int32_t(before.size()); ++i) {
                if (!Free(i)) continue;
                const b2Vec2 p = system.positions[size_t(i)], was = before[size_t(i)];
                if (p.x <= left || p.x >= right || was.x <= left || was.x >= right) continue;
                const bool inside = block.rows > 1 && p.y > top + 0.25f * diameter && p.y < bottom - 0.25f * diameter;
                const bool crossed = (was.y < top && p.y > bottom) || (was.y > bottom && p.y < top);
                if (inside || crossed) Fail(ThroughWall, "particle " + std::to_string(i) + (inside ? " inside" : " crossed"));
            }
        }
    }

    // Each particle's side of the line, or 0 where the line does not span it.
    std::vector<int> Sides(const BarrierLine& line) const
    {
        const b2Vec2 a = system.positions[size_t(line.first)];
        b2Vec2 along = system.positions[size_t(line.last - 1)] - a;
        const float length = along.Normalize();
        std::vector<int> found(size_t(system.Count()), 0);
        for (int32_t i = 0; i < system.Count(); ++i) {
            if (i >= line.first && i < line.last) continue;
            const b2Vec2 offset = system.positions[size_t(i)] - a;
            const float share = b2Dot(offset, along);
            const float across = b2Cross(along, offset);
            found[size_t(i)] = share > 0 && share < length && across != 0 ? (across > 0 ? 1 : -1) : 0;
        }
        return found;
    }

    void Barriers()
    {
        for (size_t k = 0; k < scene.barriers.size(); ++k) {
            const std::vector<int> now = Sides(scene.barriers[k]);
            for (size_t i = 0; i < now.size() && i < sides[k].size(); ++i)
                if (now[i] != 0 && sides[k][i] != 0 && now[i] != sides[k][i] && Free(int32_t(i)))
                    Fail(ThroughBarrier, "particle " + std::to_string(i) + " across line " + std::to_string(k));
        }
    }

    void RigidOverlaps()
    {
        const float diameter = 2 * system.radius;
        std::vector<const PhysicsParticleGroup*> rigid;
        std::vector<Box> boxes;
        for (const PhysicsParticleGroup* group : scene.groups) {
            if (!(group->groupFlags & Scenes::RigidGroup) || group->first == group->last) continue;
            Box box{system.positions[size_t(group->first)], system.positions[size_t(group->first)]};
            for (int32_t i = group->first; i < group->last; ++i) {
                box.low = b2Min(box.low, system.positions[size_t(i)] - b2Vec2(diameter, diameter));
                box.high = b2Max(box.high, system.positions[size_t(i)] + b2Vec2(diameter, diameter));
            }
            rigid.push_back(group);
            boxes.push_back(box);
        }
        for (size_t a = 0; a < rigid.size(); ++a) {
            for (size_t b = a + 1; b < rigid.size(); ++b) {
                if (!boxes[a].Overlaps(boxes[b])) continue;
                for (int32_t i = rigid[a]->first; i < rigid[a]->last; ++i) {
                    const b2Vec2 p = system.positions[size_t(i)];
                    for (int32_t j = rigid[b]->first; j < rigid[b]->last; ++j) {
                        const b2Vec2 q = system.positions[size_t(j)];
                        if (std::fabs(p.x - q.x) >= diameter || std::fabs(p.y - q.y) >= diameter) continue;
                        const float depth = 1 - (p - q).Length() / diameter;
                        if (depth > kRigidDepth) Fail(RigidOverlap, std::to_string(depth) + " diameters");
                    }
                }
            }
        }
    }

    Scene& scene;
    const Scenes& system;
    int frame = -1;
    std::vector<b2Vec2> before;
    std::vector<std::vector<int>> sides;
};

struct Outcome {
    std::array<Finding, kInvariants> findings;
    int particles = 0;
    std::string scene;
};

Outcome RunScene(uint32_t seed)
{
    Scene scene(seed);
    scene.Build();
    Outcome outcome;
    outcome.particles = scene.particles().Count();
    outcome.scene = std::to_string(outcome.particles) + " particles of radius " + std::to_string(scene.particles().radius) +
                    (scene.world.Library().GetGravity().y == 0 ? ", no gravity: " : ": ") + scene.made;
    ResetPeakMemory();
    const double resident = StatusBytes("VmRSS:");
    Checker checker(scene);
    for (int frame = 0; frame < kFrames; ++frame) {
        scene.Drive();
        scene.world.Simulate(60);
        checker.Frame(frame);
    }
    const double grown = StatusBytes("VmHWM:") - resident;
    if (grown > kMemoryBound) checker.Fail(Memory, std::to_string(grown / 1e6) + " MB");
    outcome.findings = checker.findings;
    return outcome;
}

// Runs the seeds and fails on every broken invariant, with a count per invariant.
void RunScenes(const std::vector<uint32_t>& seeds)
{
    const size_t count = seeds.size();
    std::array<int, kInvariants> broken{};
    for (uint32_t seed : seeds) {
        const Outcome outcome = RunScene(seed);
        for (int k = 0; k < kInvariants; ++k) {
            const Finding& finding = outcome.findings[size_t(k)];
            if (finding.frame < 0) continue;
            ++broken[size_t(k)];
            ADD_FAILURE() << "seed " << seed << " (" << outcome.scene << "): " << kInvariantNames[k] << " at frame " << finding.frame << ", "
                          << finding.what;
        }
    }
    for (int k = 0; k < kInvariants; ++k)
        std::printf("%s: %d of %zu scenes\n", kInvariantNames[k], broken[size_t(k)], count);
}

std::vector<uint32_t> SeedsFrom(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> seeds(count);
    std::iota(seeds.begin(), seeds.end(), first);
    return seeds;
}

TEST(ParticleScenes, Generated)
{
    std::vector<uint32_t> seeds = SeedsFrom(1, kCiScenes);
    seeds.insert(seeds.end(), std::begin(kLongRunSeeds), std::end(kLongRunSeeds));
    RunScenes(seeds);
}

// scripts/particle-scenes: ZOROVE_PARTICLE_SCENES scenes from ZOROVE_PARTICLE_SEED.
TEST(ParticleScenes, DISABLED_LongRun)
{
    const auto setting = [](const char* name, uint32_t otherwise) {
        const char* value = std::getenv(name);
        return value != nullptr ? uint32_t(std::strtoul(value, nullptr, 10)) : otherwise;
    };
    RunScenes(SeedsFrom(setting("ZOROVE_PARTICLE_SEED", 1000), setting("ZOROVE_PARTICLE_SCENES", 5000)));
}

}  // namespace
