// Particle groups meeting particles in a room's physics world (scale 0.1, 60 steps a second,
// gravity 10 m/s² down; lengths here in metres, 1 m = 10 px): rigid groups stacked on rigid
// groups, rigid, elastic and water groups dropped on shelves of two touching rows of wall
// particles, rigid groups thrown at a barrier line, and a barrier row and bar driven through still
// particles. Every particle is checked every frame.
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_test_scene.h"
#include "motion/physics/physics_world.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace {

using Solver = PhysicsParticleSystem;

class Room {
public:
    explicit Room(float radius, float gravity = 10) : world(0.1f, 60)
    {
        world.SetGravity(0, gravity);
        particles().radius = radius;
    }

    Solver& particles() { return world.Particles(); }

    void StaticBox(b2Vec2 centre, float halfWidth, float halfHeight)
    {
        b2BodyDef definition;
        definition.position = centre;
        b2PolygonShape box;
        box.SetAsBox(halfWidth, halfHeight);
        world.Library().CreateBody(&definition)->CreateFixture(&box, 0);
    }

    // A group of columns x rows particles one diameter apart, centred at `centre`.
    PhysicsParticleGroup* Block(uint32_t flags, uint32_t groupFlags, int columns, int rows, b2Vec2 centre, b2Vec2 velocity = {0, 0})
    {
        return AddParticleBlock(particles(), flags, groupFlags, columns, rows, centre, velocity);
    }

    void Frame() { world.Simulate(60); }

    CPhysicsWorld world;
};

// ---- Rigid groups stacked on rigid groups ----

// The deepest any member of `upper` lies inside a member of `lower`, in diameters.
float DeepestOverlap(const Solver& system, const PhysicsParticleGroup& upper, const PhysicsParticleGroup& lower)
{
    const float diameter = 2 * system.radius;
    float deepest = 0;
    for (int32_t i = upper.first; i < upper.last; ++i) {
        const b2Vec2 p = system.positions[size_t(i)];
        for (int32_t j = lower.first; j < lower.last; ++j) {
            const b2Vec2 q = system.positions[size_t(j)];
            if (std::fabs(p.x - q.x) >= diameter || std::fabs(p.y - q.y) >= diameter) continue;
            deepest = std::max(deepest, 1 - (p - q).Length() / diameter);
        }
    }
    return deepest;
}

struct StackCase {
    int side;
    float drop;   // metres between the upper group's bottom row and touching the lower group
    float shift;  // of the upper group sideways, in diameters: at a half its members nest
};

// A floor with its top at y = 40; the lower group made resting on it, the upper one dropped onto it
// from 5 m (50 px) and 40 m (400 px), straight above it or half a diameter aside, where its bottom
// row rests in the hollows of the lower group's top row (0.134 diameters lower).
TEST(ParticleGroupsMeetParticles, RigidGroupsStackWithoutSinkingIntoEachOther)
{
    const StackCase cases[] = {{5, 5, 0},   {5, 40, 0},   {15, 5, 0},   {15, 40, 0},   {21, 5, 0},
                               {21, 40, 0}, {15, 5, 0.5f}, {15, 40, 0.5f}, {21, 40, 0.5f}};
    for (const StackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " x " << c.side << " dropped " << c.drop << " m, " << c.shift << " aside");
        Room room(0.5f);
        room.StaticBox(b2Vec2(50, 45), 60, 5);
        const float span = float(c.side - 1);
        PhysicsParticleGroup* lower = room.Block(0, Solver::RigidGroup, c.side, c.side, b2Vec2(50, 39.5f - 0.5f * span));
        PhysicsParticleGroup* upper =
            room.Block(0, Solver::RigidGroup, c.side, c.side, b2Vec2(50 + c.shift, 39.5f - span - 1 - c.drop - 0.5f * span));
        ASSERT_TRUE(lower && upper);
        const Solver& system = room.particles();
        float deepest = 0;
        for (int frame = 0; frame < 600; ++frame) {
            room.Frame();
            deepest = std::max(deepest, DeepestOverlap(system, *upper, *lower));
        }
        EXPECT_LT(deepest, 0.25f) << "diameters";
        EXPECT_GT(system.GroupCentre(*lower).y - system.GroupCentre(*upper).y, float(c.side) - 0.25f) << "the centres stay a group apart";
        EXPECT_NEAR(system.GroupCentre(*upper).x, 50 + c.shift, 0.25f) << "it stayed on top";
        EXPECT_LT(system.GroupVelocity(*upper).Length(), 0.02f) << "m/s at rest";
    }
}

// A pile of 100 groups of 5 x 5 made in rows of four and three (each of three over the gaps of the
// row below, 0.25 m between rows) in a box 22 m wide, let fall: 30 rows, 150 m tall. Within 600
// frames it is at rest (no particle faster than 0.1 m/s over the next 60 frames) and no member of
// one group lies inside a member of another by more than 0.02 diameters; the whole run's deepest,
// landings included, stays under 0.1.
TEST(ParticleGroupsMeetParticles, ATallPileOfRigidGroupsComesToRestWithoutSinkingIntoItself)
{
    Room room(0.5f);
    room.StaticBox(b2Vec2(0, 1), 13, 1);
    room.StaticBox(b2Vec2(-12, -99), 1, 100);
    room.StaticBox(b2Vec2(12, -99), 1, 100);
    std::vector<PhysicsParticleGroup*> pile;
    for (int row = 0; pile.size() < 100; ++row) {
        const int inRow = row % 2 == 0 ? 4 : 3;
        for (int k = 0; k < inRow && pile.size() < 100; ++k) {
            const float x = -11 + 0.25f + 2.5f + float(k) * 5.5f + (row % 2 == 0 ? 0 : 2.75f);
            pile.push_back(room.Block(0, Solver::RigidGroup, 5, 5, b2Vec2(x, -2.5f - float(row) * 5.25f - 0.25f)));
            ASSERT_NE(pile.back(), nullptr);
        }
    }
    const Solver& system = room.particles();
    const auto deepest = [&] {
        float found = 0;
        for (size_t a = 0; a < pile.size(); ++a) {
            for (size_t b = 0; b < pile.size(); ++b) {
                if (a == b || (system.GroupCentre(*pile[a]) - system.GroupCentre(*pile[b])).Length() >= 8) continue;
                found = std::max(found, DeepestOverlap(system, *pile[a], *pile[b]));
            }
        }
        return found;
    };
    float deepestEver = 0;
    for (int frame = 1; frame <= 660; ++frame) {
        room.Frame();
        if (frame % 30 == 0) deepestEver = std::max(deepestEver, deepest());
        if (frame <= 600) continue;
        float fastest = 0;
        for (const b2Vec2& v : system.velocities) fastest = std::max(fastest, v.Length());
        ASSERT_LT(fastest, 0.1f) << "m/s at frame " << frame;
    }
    EXPECT_LT(deepest(), 0.02f) << "diameters at rest";
    EXPECT_LT(deepestEver, 0.1f) << "diameters, a frame in 30";
}

// A box 20 m wide and `count` one-particle rigid groups made on one point in it, 3 m above its floor.
void MakeCrowdOnOnePoint(Room& room, int count)
{
    room.StaticBox(b2Vec2(0, 1), 12, 1);
    room.StaticBox(b2Vec2(-11, -19), 1, 20);
    room.StaticBox(b2Vec2(11, -19), 1, 20);
    b2CircleShape dot;
    dot.m_radius = 0.05f;
    PhysicsParticleGroupDef definition;
    definition.groupFlags = Solver::RigidGroup;
    definition.position = b2Vec2(0, -3);
    for (int k = 0; k < count; ++k) ASSERT_NE(room.particles().CreateGroup(definition, dot), nullptr);
}

// One-particle rigid groups made on one point in a box 20 m wide, as a script making small crates at
// one spot makes them: a crowd whose members each meet only their nearest, pushed apart each its
// own way, the overlap moving them apart without speeding them. No group ever moves faster than
// 15 m/s (a fall of 2.5 m gives 7.1; a crowd of 100 whose pushes apart stayed in its velocities
// flung groups at 32 m/s). From frame 120 on, none lies deeper in another than a quarter diameter
// nor in the box's sides by a quarter radius, and none moves faster than 10 m/s; by the case's
// last frame they rest (300 groups pile 15 rows deep, and their slopes slide for longer).
TEST(ParticleGroupsMeetParticles, RigidGroupsMadeOnOnePointSpreadAndRestApart)
{
    struct Crowd {
        int count;
        int restFrame;
    };
    for (const Crowd crowd : {Crowd{2, 600}, Crowd{30, 600}, Crowd{100, 600}, Crowd{300, 1200}}) {
        const int count = crowd.count;
        SCOPED_TRACE(count);
        Room room(0.5f);
        ASSERT_NO_FATAL_FAILURE(MakeCrowdOnOnePoint(room, count));
        const Solver& system = room.particles();
        ASSERT_EQ(system.Count(), count);
        const float inside = 0.5f - 0.25f * 0.5f;  // the least distance of a centre from a side
        float fastest = 0;
        for (int frame = 1; frame <= crowd.restFrame; ++frame) {
            room.Frame();
            for (int32_t i = 0; i < count; ++i) ASSERT_LT(system.velocities[size_t(i)].Length(), 15.0f) << i << " in m/s at frame " << frame;
            if (frame < 120) continue;
            float deepest = 0;
            fastest = 0;
            for (int32_t i = 0; i < count; ++i) {
                const b2Vec2 p = system.positions[size_t(i)];
                ASSERT_FALSE(system.Lost(i)) << i << " at frame " << frame;
                ASSERT_TRUE(p.y < -inside && p.x > -10 + inside && p.x < 10 - inside) << i << " at frame " << frame << " at " << p.x << ", " << p.y;
                fastest = std::max(fastest, system.velocities[size_t(i)].Length());
                for (int32_t j = i + 1; j < count; ++j) deepest = std::max(deepest, 1 - (system.positions[size_t(j)] - p).Length());
            }
            ASSERT_LT(deepest, 0.25f) << "diameters at frame " << frame;
            ASSERT_LT(fastest, 10.0f) << "m/s at frame " << frame;
        }
        EXPECT_LT(fastest, 0.1f) << "m/s at frame " << crowd.restFrame;
    }
}

// Crowds of one-particle rigid groups made on one point in the same box, of sizes whose lowest
// rows fill the box from side to side: a member squeezed up out of such a row by its neighbours'
// pushes apart, along normals nearly level, would keep as speed the push that opens those
// contacts (many times any one push), and fling the crowd above it faster than 15 m/s within its
// first 100 frames.
TEST(ParticleGroupsMeetParticles, RigidGroupsSqueezedOutOfAFullRowKeepNoGreatSpeed)
{
    for (const int count : {260, 270, 284, 294, 314, 316}) {
        SCOPED_TRACE(count);
        Room room(0.5f);
        ASSERT_NO_FATAL_FAILURE(MakeCrowdOnOnePoint(room, count));
        const Solver& system = room.particles();
        for (int frame = 1; frame <= 100; ++frame) {
            room.Frame();
            for (int32_t i = 0; i < count; ++i) ASSERT_LT(system.velocities[size_t(i)].Length(), 15.0f) << i << " in m/s at frame " << frame;
        }
    }
}

// ---- Groups on shelves of wall particles ----

enum class ShelfKind { Particles, Group, BarrierGroup };
enum class Dropped { Water, Elastic, Rigid };

struct ShelfCase {
    float radius;
    ShelfKind shelf;
    Dropped dropped;
    int side;
    float thrown = 0;  // downward, in diameters a step
};

// Two touching rows of wall particles 12 m above a floor, wide enough for the group to land on; the
// group's bottom row made 5 m above the shelf and let fall, or 1 m above it and thrown down at 0.9
// diameters a step (under one when it lands). A member crosses the shelf when it goes from above
// the top row to below the bottom row while over the shelf. A rigid or elastic group rests on it:
// no member ever lies lower than touching the top row, less a quarter of a diameter.
TEST(ParticleGroupsMeetParticles, GroupsRestOnShelvesOfWallParticles)
{
    std::vector<ShelfCase> cases;
    for (float radius : {0.5f, 0.15f}) {
        for (Dropped dropped : {Dropped::Water, Dropped::Elastic, Dropped::Rigid})
            for (int side : {5, 11, 15, 21, 29, 35, 41}) cases.push_back({radius, ShelfKind::Particles, dropped, side});
        for (ShelfKind shelf : {ShelfKind::Group, ShelfKind::BarrierGroup})
            for (Dropped dropped : {Dropped::Water, Dropped::Elastic, Dropped::Rigid}) cases.push_back({radius, shelf, dropped, 29});
        for (Dropped dropped : {Dropped::Water, Dropped::Elastic, Dropped::Rigid})
            cases.push_back({radius, ShelfKind::Particles, dropped, 11, 0.9f});
    }
    for (const ShelfCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " m, shelf " << int(c.shelf) << ", group " << int(c.dropped)
                                        << ", " << c.side << " per side, thrown at " << c.thrown);
        Room room(c.radius);
        const float diameter = 2 * c.radius;
        const int shelfWidth = 2 * c.side + 20;
        const float top = 30;
        const float halfShelf = 0.5f * diameter * float(shelfWidth);
        room.StaticBox(b2Vec2(0, top + 12 + 1), halfShelf + 20, 1);
        if (c.shelf == ShelfKind::Particles) {
            for (int row = 0; row < 2; ++row)
                for (int k = 0; k < shelfWidth; ++k)
                    room.particles().Create(Solver::Wall, b2Vec2(-halfShelf + (float(k) + 0.5f) * diameter, top + float(row) * diameter),
                                            b2Vec2(0, 0), {}, 0);
        } else {
            const uint32_t flags = Solver::Wall | (c.shelf == ShelfKind::BarrierGroup ? Solver::Barrier : 0);
            room.Block(flags, 0, shelfWidth, 2, b2Vec2(0, top + 0.5f * diameter));
        }
        const uint32_t flags = c.dropped == Dropped::Elastic ? Solver::Elastic : 0;
        const uint32_t groupFlags = c.dropped == Dropped::Rigid ? Solver::RigidGroup : 0;
        const float bottom = top - diameter - (c.thrown > 0 ? 1 : 5);
        PhysicsParticleGroup* group =
            room.Block(flags, groupFlags, c.side, c.side, b2Vec2(0, bottom - 0.5f * diameter * float(c.side - 1)),
                       b2Vec2(0, c.thrown * diameter * 60));
        ASSERT_NE(group, nullptr);
        const Solver& system = room.particles();
        const int32_t count = group->last - group->first;
        std::vector<b2Vec2> last(system.positions.begin() + group->first, system.positions.begin() + group->last);
        const float rest = top - diameter;
        int crossed = 0;
        float lowest = -1e9f;
        for (int frame = 0; frame < 300; ++frame) {
            room.Frame();
            for (int32_t k = 0; k < count; ++k) {
                const b2Vec2 p = system.positions[size_t(group->first + k)];
                const bool over = std::fabs(p.x) < halfShelf && std::fabs(last[size_t(k)].x) < halfShelf;
                if (over && last[size_t(k)].y < top && p.y > top + diameter) ++crossed;
                if (over) lowest = std::max(lowest, p.y);
                last[size_t(k)] = p;
            }
        }
        EXPECT_EQ(crossed, 0) << "members through the shelf";
        if (c.dropped != Dropped::Water) {
            EXPECT_LT(lowest - rest, 0.25f * diameter) << "the lowest member, below resting";
        }
    }
}

// ---- Barrier lines ----

// The line of 31 wall and barrier particles 1.45 m (14.5 px) apart at y = 20, with no gravity; a
// group made with its nearest row 4 m from it and thrown at it at 30 and 120 m/s (300 and
// 1,200 px/s).
TEST(ParticleGroupsMeetParticles, GroupsThrownAtABarrierLineStayOnTheirSide)
{
    for (uint32_t groupFlags : {0u, uint32_t(Solver::RigidGroup)}) {
        for (int side : {5, 11}) {
            for (float speed : {30.0f, 120.0f}) {
                SCOPED_TRACE(testing::Message() << "group flags " << groupFlags << ", " << side << " per side at " << speed << " m/s");
                Room room(0.5f, 0);
                for (int k = -15; k <= 15; ++k)
                    room.particles().Create(Solver::Wall | Solver::Barrier, b2Vec2(1.45f * float(k), 20), b2Vec2(0, 0), {}, 0);
                PhysicsParticleGroup* group =
                    room.Block(0, groupFlags, side, side, b2Vec2(0, 16 - 0.5f * float(side - 1)), b2Vec2(0, speed));
                ASSERT_NE(group, nullptr);
                int crossed = 0;
                for (int frame = 0; frame < 120; ++frame) {
                    room.Frame();
                    for (int32_t i = group->first; i < group->last; ++i) crossed += room.particles().positions[size_t(i)].y >= 20;
                }
                EXPECT_EQ(crossed, 0) << "member-frames on or past the line";
            }
        }
    }
}

// A rigid group of 31 barrier particles driven through 2 m apart still particles with no gravity:
// a row moving straight at 60, 120 and 300 m/s (1 to 5 diameters a step), and a bar turning about
// its middle at 720, 1,080 and 2,160 degrees a second. A particle crosses when it changes sides
// of the row's line between two frames while the row spans it.
struct DrivenCase {
    bool turning;
    float speed;  // m/s, or degrees a second
};

TEST(ParticleGroupsMeetParticles, MovingAndTurningBarrierRowsLetNothingThrough)
{
    const DrivenCase cases[] = {{false, 60}, {false, 120}, {false, 300}, {true, 720}, {true, 1080}, {true, 2160}};
    for (const DrivenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.turning ? "turning at " : "moving at ") << c.speed);
        Room room(0.5f, 0);
        Solver& system = room.particles();
        const b2Vec2 centre(0, 0);
        PhysicsParticleGroup* row = room.Block(Solver::Barrier, Solver::RigidGroup, 31, 1, c.turning ? centre : b2Vec2(0, -25));
        ASSERT_NE(row, nullptr);
        const int32_t first = system.Count();
        if (c.turning) {
            for (int y = -14; y <= 14; ++y)
                for (int x = -14; x <= 14; ++x)
                    if ((x != 0 || y != 0) && std::hypot(float(x), float(y)) <= 16) system.Create(0, b2Vec2(2.0f * float(x) + 1, 2.0f * float(y) + 1), b2Vec2(0, 0), {}, 0);
        } else {
            for (int y = 0; y < 8; ++y)
                for (int x = -7; x <= 7; ++x) system.Create(0, b2Vec2(2.0f * float(x), 2.0f * float(y)), b2Vec2(0, 0), {}, 0);
        }
        const int32_t last = system.Count();
        const float omega = c.speed * b2_pi / 180;
        const auto drive = [&] {
            const b2Vec2 middle = system.GroupCentre(*row);
            for (int32_t i = row->first; i < row->last; ++i)
                system.velocities[size_t(i)] =
                    c.turning ? b2Cross(omega, system.positions[size_t(i)] - middle) : b2Vec2(0, c.speed);
        };
        // Each particle's side of the row's line, or 0 where the row does not span it.
        const auto sides = [&] {
            const b2Vec2 a = system.positions[size_t(row->first)];
            const b2Vec2 b = system.positions[size_t(row->last - 1)];
            b2Vec2 along = b - a;
            const float length = along.Normalize();
            std::vector<int> found;
            for (int32_t i = first; i < last; ++i) {
                const b2Vec2 offset = system.positions[size_t(i)] - a;
                const float share = b2Dot(offset, along);
                const float across = b2Cross(along, offset);
                found.push_back(share > 0 && share < length ? (across > 0 ? 1 : -1) : 0);
            }
            return found;
        };
        drive();
        std::vector<int> before = sides();
        int crossed = 0;
        const int frames = c.turning ? 60 : int(60 * 45 / c.speed) + 2;
        for (int frame = 0; frame < frames; ++frame) {
            room.Frame();
            const std::vector<int> now = sides();
            for (size_t k = 0; k < now.size(); ++k) crossed += now[k] != 0 && before[k] != 0 && now[k] != before[k];
            before = now;
            drive();
        }
        EXPECT_EQ(crossed, 0) << "crossings";
    }
}

// Lone particles made far out (to the edge of float, on either axis, either side), drifting, beside
// a room whose barrier rows move and turn and whose pairs of free barrier particles swap places
// within a step, their lines turning over: no line can reach them, so each stays finite and
// drifts on as it was made to.
TEST(ParticleGroupsMeetParticles, BarrierLinesLeaveParticlesFarOutAlone)
{
    const b2Vec2 far[] = {{-3e38f, 4.4f}, {3e38f, -2}, {5, -3e38f}, {-7, 3e38f}, {-1e30f, 1e30f}, {1e20f, 3}, {-4e9f, 0}, {2e15f, -2e15f}};
    for (const DrivenCase& c : {DrivenCase{false, 300}, DrivenCase{true, 2160}}) {
        SCOPED_TRACE(testing::Message() << (c.turning ? "turning at " : "moving at ") << c.speed);
        Room room(0.5f, 0);
        Solver& system = room.particles();
        PhysicsParticleGroup* row = room.Block(Solver::Barrier, Solver::RigidGroup, 31, 1, b2Vec2(0, 0));
        ASSERT_NE(row, nullptr);
        for (int k = -4; k <= 4; ++k) {
            const b2Vec2 across = k % 2 == 0 ? b2Vec2(0.4f, 0) : b2Vec2(0, 0.4f);
            const b2Vec2 middle(3.0f * float(k), 4.4f - 0.3f * float(k));
            system.Create(Solver::Barrier, middle - across, 120 * across, {}, 0);
            system.Create(Solver::Barrier, middle + across, -120 * across, {}, 0);
        }
        const int32_t first = system.Count();
        const b2Vec2 drift(3.85f, -3.6f);
        for (b2Vec2 p : far) system.Create(0, p, drift, {}, 0);
        const float omega = c.speed * b2_pi / 180;
        for (int frame = 0; frame < 60; ++frame) {
            const b2Vec2 middle = system.GroupCentre(*row);
            for (int32_t i = row->first; i < row->last; ++i)
                system.velocities[size_t(i)] = c.turning ? b2Cross(omega, system.positions[size_t(i)] - middle) : b2Vec2(0, c.speed);
            room.Frame();
            for (size_t k = 0; k < std::size(far); ++k) {
                const b2Vec2 v = system.velocities[size_t(first) + k];
                const b2Vec2 at = system.positions[size_t(first) + k];
                ASSERT_TRUE(v == drift && at.IsValid()) << "frame " << frame << ": the particle made at " << far[k].x << ", " << far[k].y
                                                        << " is at " << at.x << ", " << at.y << " moving " << v.x << ", " << v.y;
            }
        }
    }
}

// Seeded random driven rows: a rigid row of 6 to 30 barrier particles at any angle, moving at up to
// 400 m/s and turning at up to 90 rad/s (1.5 rad a step) about a pivot anywhere along, beyond or
// beside it, among free particles scattered along it and past its ends, on both sides, from touching
// it to as far as it sweeps in the frames. In half the scenes a line of barrier particles of no
// group, still or drifting, lies beside the row, so particles lie between two lines that close on
// them; in half a still line of wall and barrier particles does, which the row meets and is turned
// by within a step, after the contact solve. No free particle (the other line's included) may change
// sides of the row's line from one frame to the next while the row spans it at both.
TEST(ParticleGroupsMeetParticles, DrivenRowsMovingAndTurningAnyWayLetNothingThrough)
{
    constexpr uint32_t kScenes = 300;
    constexpr int kFrames = 4;
    // Seeds past the first kScenes whose rows once let a particle through: one squeezed against the
    // row by the drifting line (1538, 3024), one near the end of a row turning a radian a step,
    // when its path was met with the line moving straight between its two places (1995).
    std::vector<uint32_t> seeds(kScenes);
    std::iota(seeds.begin(), seeds.end(), 1);
    seeds.insert(seeds.end(), {1538, 1995, 3024});
    int crossed = 0;
    for (uint32_t seed : seeds) {
        std::mt19937 engine(seed);
        const auto between = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine); };
        const auto chance = [&] { return between(0, 1) < 0.5f; };
        Room room(between(0.15f, 0.6f), 0);
        Solver& system = room.particles();
        const float diameter = 2 * system.radius;
        const int count = std::uniform_int_distribution<int>(6, 30)(engine);
        PhysicsParticleGroup* row = room.Block(Solver::Barrier, Solver::RigidGroup, count, 1, b2Vec2(0, 0));
        ASSERT_NE(row, nullptr);
        // The row turned to any angle about its middle before the first frame.
        const b2Rot angle(between(-b2_pi, b2_pi));
        for (int32_t i = row->first; i < row->last; ++i) system.positions[size_t(i)] = b2Mul(angle, system.positions[size_t(i)]);
        const float length = diameter * float(count - 1);
        const b2Vec2 velocity = chance() ? b2Vec2(between(-40, 40), between(-40, 40)) : b2Vec2(between(-400, 400), between(-400, 400));
        const float spin = chance() ? between(-10, 10) : between(-90, 90);
        // The pivot, in the row's own frame: a share of its length along, and metres across.
        const float pivotAlong = between(-0.5f, 1.5f), pivotAcross = between(-0.5f, 0.5f) * length;
        const auto at = [&](int32_t i) { return system.positions[size_t(i)]; };
        // Each frame the row is set to turn by the spin's angle for a frame about the pivot as it moves.
        const b2Rot turn(spin / 60);
        const auto drive = [&] {
            const b2Vec2 along = (1 / length) * (at(row->last - 1) - at(row->first));
            const b2Vec2 pivot = at(row->first) + (pivotAlong * length) * along + pivotAcross * b2Vec2(-along.y, along.x);
            for (int32_t i = row->first; i < row->last; ++i)
                system.velocities[size_t(i)] = velocity + 60 * (b2Mul(turn, at(i) - pivot) - (at(i) - pivot));
        };
        // How far any point within a length of the row goes in the frames.
        const float reach = float(kFrames) / 60 * (velocity.Length() + std::fabs(spin) * length * (std::fabs(pivotAlong) + 1.5f)) + 2 * diameter;
        const b2Vec2 start = at(row->first), along = (1 / length) * (at(row->last - 1) - start), across(-along.y, along.x);
        const auto near = [&] {
            const float off = chance() ? 2 * diameter : std::min(reach, 40.0f);
            return start + (between(-0.2f, 1.2f) * length) * along + (between(-1, 1) * off) * across;
        };
        const auto line = [&](uint32_t flags, float spacing, b2Vec2 drift) {
            const b2Vec2 from = near();
            const b2Rot tilt(between(-0.3f, 0.3f));
            for (int k = std::uniform_int_distribution<int>(4, 30)(engine); k > 0; --k)
                system.Create(flags, from + (spacing * diameter * float(k)) * b2Mul(tilt, along), drift, {}, 0);
        };
        if (chance()) line(Solver::Wall | Solver::Barrier, 1.45f, b2Vec2(0, 0));
        const int32_t first = system.Count();
        if (chance()) line(Solver::Barrier, 1.2f, chance() ? b2Vec2(0, 0) : b2Vec2(between(-20, 20), between(-20, 20)));
        for (int k = std::uniform_int_distribution<int>(20, 200)(engine); k > 0; --k) system.Create(0, near(), b2Vec2(0, 0), {}, 0);
        const int32_t last = system.Count();
        // Each free particle's side of the row's line, or 0 where the row does not span it.
        const auto sides = [&] {
            b2Vec2 direction = at(row->last - 1) - at(row->first);
            const float span = direction.Normalize();
            std::vector<int> found;
            for (int32_t i = first; i < last; ++i) {
                const b2Vec2 offset = at(i) - at(row->first);
                const float share = b2Dot(offset, direction);
                const float side = b2Cross(direction, offset);
                found.push_back(share > 0 && share < span && side != 0 ? (side > 0 ? 1 : -1) : 0);
            }
            return found;
        };
        drive();
        std::vector<int> before = sides();
        for (int frame = 0; frame < kFrames; ++frame) {
            room.Frame();
            const std::vector<int> now = sides();
            for (size_t k = 0; k < now.size(); ++k) {
                if (now[k] == 0 || before[k] == 0 || now[k] == before[k]) continue;
                ++crossed;
                ADD_FAILURE() << "seed " << seed << " (" << count << " of radius " << system.radius << " at (" << velocity.x << ", "
                              << velocity.y << ") m/s turning " << spin << " rad/s about " << pivotAlong << " along, " << pivotAcross
                              << " m across): particle " << first + int32_t(k) << " crossed at frame " << frame;
            }
            before = now;
            drive();
        }
    }
    EXPECT_EQ(crossed, 0);
}

}  // namespace
