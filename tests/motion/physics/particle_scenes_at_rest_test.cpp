// Scenes at rest that must stay at rest, whatever is made inside what and however a frame's
// sub-steps fall: a rigid group made inside a settled pool, a water particle or group made inside a
// resting rigid group (alone, or under a dynamic box lying on it), settled water, elastic and
// spring groups stepped at update speeds whose last sub-step of a frame is short, rigid and elastic
// groups joined with a member at the world's far edge, and groups so far out that float cannot
// part their members. A room's physics world (scale 0.1, gravity 10 m/s² down, 60 frames a second;
// lengths in metres, 1 m = 10 px) holding a closed box 60 m (600 px) wide and high, particles of
// radius 0.5 m. Every particle is checked every frame: finite, inside the box, and no faster than a
// fall from the box's top to its floor; once what was made has settled, no faster than a whole
// diameter's overlap is pushed out at; and a rigid group with what was made inside it at rest.
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_test_scene.h"
#include "motion/physics/physics_world.h"

#include "build_slowdown.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using RestSolver = PhysicsParticleSystem;

constexpr float kBox = 60;
constexpr float kGravity = 10;
constexpr float kRadius = 0.5f;
// The fastest anything in the box can go: falling from its top to its floor.
const float kFallSpeed = std::sqrt(2 * kGravity * kBox);
// The fastest a particle goes once what was made has settled: a particle made a whole diameter
// deep in another is pushed out a quarter of the overlap per whole sub-step (15 m/s), and a
// settled pool's water, disordered by what was made in it, keeps rattling below that.
constexpr float kPushOutSpeed = 0.25f * 2 * kRadius * 60;
// The fastest a particle of a resting rigid group, or of what rests inside it, may go at the end:
// a few millimetres a frame.
constexpr float kRestSpeed = 0.25f;

enum class Resting { Pool, RigidSquare, ElasticPool, SpringPool, RigidSquareUnderBox };
enum class Inside { Nothing, RigidInPool, ParticleInHole, ParticleOnMember, WaterInHoles, WaterOnMembers };

const char* const kRestingNames[] = {"59 x 25 water pool", "rigid 11 x 11 on the floor", "59 x 25 elastic group",
                                     "59 x 25 spring group", "rigid 11 x 11 on the floor under a dynamic box"};
const char* const kInsideNames[] = {"nothing", "a rigid 11 x 11 made in the water", "a water particle made in a hole between members",
                                    "a water particle made on a member", "a 3 x 3 water group made in the holes",
                                    "a 5 x 5 water group made on the members"};

class RestScene {
public:
    explicit RestScene(int updateSpeed) : world(0.1f, updateSpeed)
    {
        world.SetGravity(0, kGravity);
        particles().radius = kRadius;
        b2BodyDef definition;
        b2Body* walls = world.Library().CreateBody(&definition);
        const auto wall = [walls](b2Vec2 centre, float halfWidth, float halfHeight) {
            b2PolygonShape box;
            box.SetAsBox(halfWidth, halfHeight, centre, 0);
            walls->CreateFixture(&box, 0);
        };
        wall(b2Vec2(0.5f * kBox, kBox + 1), 0.5f * kBox + 2, 1);
        wall(b2Vec2(0.5f * kBox, -1), 0.5f * kBox + 2, 1);
        wall(b2Vec2(-1, 0.5f * kBox), 1, 0.5f * kBox);
        wall(b2Vec2(kBox + 1, 0.5f * kBox), 1, 0.5f * kBox);
    }

    RestSolver& particles() { return world.Particles(); }

    // A group of columns x rows particles one diameter apart, centred at `centre` (a grid point
    // for odd counts).
    PhysicsParticleGroup* Block(uint32_t flags, uint32_t groupFlags, int columns, int rows, b2Vec2 centre)
    {
        return AddParticleBlock(particles(), flags, groupFlags, columns, rows, centre);
    }

    // A dynamic box of the given half size and density, centred at `centre`.
    void DynamicBox(b2Vec2 centre, b2Vec2 half, float density)
    {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position = centre;
        b2PolygonShape shape;
        shape.SetAsBox(half.x, half.y);
        world.Library().CreateBody(&definition)->CreateFixture(&shape, density);
    }

    // A block whose bottom row rests on the floor, in the box's middle.
    PhysicsParticleGroup* OnFloor(uint32_t flags, uint32_t groupFlags, int columns, int rows)
    {
        return Block(flags, groupFlags, columns, rows, b2Vec2(0.5f * kBox, kBox - kRadius - 0.5f * float(rows - 1)));
    }

    void Frame() { world.Simulate(60); }

    CPhysicsWorld world;
};

// The first particle found out of bounds this frame, if any: not finite, outside the box, faster
// than `fastest`.
std::string Broken(const RestSolver& system, float fastest)
{
    for (int32_t i = 0; i < system.Count(); ++i) {
        const b2Vec2 p = system.positions[size_t(i)];
        const b2Vec2 v = system.velocities[size_t(i)];
        if (system.Lost(i)) return "particle " + std::to_string(i) + " not finite";
        if (!(p.x > 0 && p.x < kBox && p.y > 0 && p.y < kBox))
            return "particle " + std::to_string(i) + " out of the box at " + std::to_string(p.x) + ", " + std::to_string(p.y);
        if (!(v.Length() <= fastest))
            return "particle " + std::to_string(i) + " at " + std::to_string(v.Length()) + " m/s, over " + std::to_string(fastest);
    }
    return "";
}

struct RestCase {
    Resting resting;
    Inside inside;
    int updateSpeed;
    int frames;  // after what is made inside is made
};

// What rests settles for kSettle frames; then what is made inside is made, and the scene runs on.
constexpr int kSettle = 600;
constexpr int kAtRest = 1000;

// The frames a row runs after what is made inside is made: a sanitized build, which checks the
// steps' memory and threads, not how long a scene keeps at rest, runs the water pool's long row
// (1,475 particles) kBuildSlowdown times shorter, down to what still settles. A rigid square's
// rows keep their length: what is made inside it may slide off and fall a thousand frames later.
int RowFrames(const RestCase& c)
{
    if (c.resting != Resting::Pool) return c.frames;
    return std::max(int(c.frames / kBuildSlowdown), std::min(c.frames, kSettle + kAtRest));
}

// A row each, so that the program's shards share the long rows out.
const RestCase kRestCases[] = {
    {Resting::Pool, Inside::Nothing, 60, 600},
    {Resting::Pool, Inside::RigidInPool, 60, 10000},
    {Resting::RigidSquare, Inside::ParticleInHole, 60, 10000},
    {Resting::RigidSquare, Inside::ParticleOnMember, 60, 10000},
    {Resting::RigidSquare, Inside::WaterInHoles, 60, 10000},
    {Resting::Pool, Inside::Nothing, 61, 600},
    {Resting::Pool, Inside::Nothing, 62, 600},
    {Resting::Pool, Inside::Nothing, 601, 600},
    {Resting::ElasticPool, Inside::Nothing, 61, 600},
    {Resting::ElasticPool, Inside::Nothing, 62, 600},
    {Resting::ElasticPool, Inside::Nothing, 601, 600},
    {Resting::SpringPool, Inside::Nothing, 601, 600},
    {Resting::Pool, Inside::RigidInPool, 61, 1200},
    {Resting::RigidSquareUnderBox, Inside::WaterOnMembers, 60, 10000},
    {Resting::RigidSquareUnderBox, Inside::WaterOnMembers, 120, 10000},
    {Resting::RigidSquareUnderBox, Inside::WaterInHoles, 62, 10000},
};

class RestingScenes : public testing::TestWithParam<RestCase> {};

TEST_P(RestingScenes, WhatIsMadeInsideARestingSceneOrAShortSubStepSetsNothingMoving)
{
    const RestCase& c = GetParam();
    SCOPED_TRACE(testing::Message() << kRestingNames[int(c.resting)] << ", then " << kInsideNames[int(c.inside)] << ", update speed "
                                    << c.updateSpeed);
    RestScene scene(c.updateSpeed);
    RestSolver& system = scene.particles();
    PhysicsParticleGroup* rested = nullptr;
    switch (c.resting) {
    case Resting::Pool:
        rested = scene.OnFloor(0, 0, 59, 25);
        break;
    case Resting::RigidSquare:
        rested = scene.OnFloor(0, RestSolver::RigidGroup, 11, 11);
        break;
    case Resting::ElasticPool:
        rested = scene.OnFloor(RestSolver::Elastic, 0, 59, 25);
        break;
    case Resting::SpringPool:
        rested = scene.OnFloor(RestSolver::Spring, 0, 59, 25);
        break;
    case Resting::RigidSquareUnderBox:
        // A box about as heavy as the square, lying on its top row: the square's contacts are solved
        // with a dynamic body's.
        rested = scene.OnFloor(0, RestSolver::RigidGroup, 11, 11);
        scene.DynamicBox(b2Vec2(0.5f * kBox, kBox - 11 - 1), b2Vec2(3, 1), 10);
        break;
    }
    ASSERT_NE(rested, nullptr);
    std::string broken;
    for (int frame = 0; frame < kSettle && broken.empty(); ++frame) {
        scene.Frame();
        broken = Broken(system, kFallSpeed);
        if (!broken.empty()) ADD_FAILURE() << "settling, frame " << frame << ": " << broken;
    }
    const b2Vec2 centre = system.GroupCentre(*rested);
    switch (c.inside) {
    case Inside::Nothing:
        break;
    case Inside::RigidInPool:
        ASSERT_NE(scene.Block(0, RestSolver::RigidGroup, 11, 11, centre), nullptr);
        break;
    case Inside::ParticleInHole:
        system.Create(0, centre + b2Vec2(kRadius, kRadius), b2Vec2(0, 0), {}, 0);
        break;
    case Inside::ParticleOnMember:
        system.Create(0, centre, b2Vec2(0, 0), {}, 0);
        break;
    case Inside::WaterInHoles:
        ASSERT_NE(scene.Block(0, 0, 3, 3, centre + b2Vec2(kRadius, kRadius)), nullptr);
        break;
    case Inside::WaterOnMembers:
        ASSERT_NE(scene.Block(0, 0, 5, 5, centre), nullptr);
        break;
    }
    // Settled: from the start when nothing is made, else kSettle frames after it is made.
    const int settledFrom = c.inside == Inside::Nothing ? 0 : kSettle;
    // At rest: a rigid group's last kAtRest frames, whatever was made inside it.
    const int frames = RowFrames(c);
    const bool rigid = c.resting == Resting::RigidSquare || c.resting == Resting::RigidSquareUnderBox;
    const int restFrom = rigid ? frames - kAtRest : frames;
    for (int frame = 0; frame < frames && broken.empty(); ++frame) {
        scene.Frame();
        const float fastest = frame >= restFrom ? kRestSpeed : frame >= settledFrom ? kPushOutSpeed : kFallSpeed;
        broken = Broken(system, fastest);
        if (!broken.empty()) ADD_FAILURE() << "frame " << frame << ": " << broken;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RestingScenes, testing::ValuesIn(kRestCases));

// An elastic or spring group made inside a still box in mid-air, at its middle or off it and turned
// a little, at an update speed whose last sub-step is short: its members leave the box by one
// side, the group whole (no two members farther apart than half as far again as they were made),
// and it comes to rest where it lands, on the box or on the floor. Every particle stays finite and
// in the room, and from two seconds on no faster than a fall.
TEST(ParticleScenesAtRest, AnElasticOrSpringGroupMadeInsideAStillBoxLeavesItWhole)
{
    struct InBoxCase {
        uint32_t flags;
        int columns, rows;
        b2Vec2 offset;  // from the box's middle
    };
    const InBoxCase cases[] = {{RestSolver::Elastic, 4, 1, {0, 0}},      {RestSolver::Elastic, 4, 1, {0.3f, -0.4f}},
                               {RestSolver::Elastic, 3, 3, {-0.2f, 0.6f}}, {RestSolver::Spring, 4, 1, {0.3f, 0.4f}},
                               {RestSolver::Spring, 3, 3, {0, 0}}};
    const b2Vec2 middle(0.5f * kBox, 0.5f * kBox);
    const auto spread = [](const RestSolver& system, const PhysicsParticleGroup& group) {
        float farthest = 0;
        for (int32_t i = group.first; i < group.last; ++i)
            for (int32_t j = i + 1; j < group.last; ++j)
                farthest = std::max(farthest, b2Distance(system.positions[size_t(i)], system.positions[size_t(j)]));
        return farthest;
    };
    for (const InBoxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.columns << " x " << c.rows << " made " << c.offset.x << ", "
                                        << c.offset.y << " m from the box's middle");
        RestScene scene(62);
        RestSolver& system = scene.particles();
        b2BodyDef still;
        still.position = middle;
        b2PolygonShape box;
        box.SetAsBox(5, 3);
        scene.world.Library().CreateBody(&still)->CreateFixture(&box, 0);
        b2PolygonShape shape;
        shape.SetAsBox(kRadius * float(c.columns) - 0.01f, kRadius * float(c.rows) - 0.01f);
        PhysicsParticleGroupDef definition;
        definition.particleFlags = c.flags;
        definition.position = middle + c.offset;
        definition.angle = 0.2f;
        PhysicsParticleGroup* group = system.CreateGroup(definition, shape);
        ASSERT_NE(group, nullptr);
        // The grid lies on whole diameters, so a turned shape holds about columns x rows of them.
        ASSERT_GE(group->last - group->first, 2);
        const float made = spread(system, *group);
        constexpr int kFrames = 900, kLeaving = 120;
        for (int frame = 0; frame < kFrames; ++frame) {
            scene.Frame();
            // Members pushed out of the box one by one pull the rest after them, faster than a
            // fall while they leave.
            const float fastest = frame >= kFrames - 100 ? kRestSpeed : frame >= kLeaving ? kFallSpeed : INFINITY;
            const std::string broken = Broken(system, fastest);
            ASSERT_TRUE(broken.empty()) << "frame " << frame << ": " << broken;
        }
        EXPECT_LE(spread(system, *group), 1.5f * made);
    }
}

// A rigid or elastic group resting on the floor, joined with a group of one particle made at the
// world's far edge (1e25 px and 1e30 px): the join is refused and the group keeps its particles; a
// water group may take the far member, but then is refused the rigid flag. Every particle stays
// finite, and the group's first 49 at rest in the box.
TEST(ParticleScenesAtRest, AGroupJoinedWithAMemberAtTheFarEdgeIsRefusedAndStaysFinite)
{
    struct FarCase {
        uint32_t flags, groupFlags;
        float x;
    };
    const FarCase cases[] = {{0, RestSolver::RigidGroup, 1e24f}, {0, RestSolver::RigidGroup, 1e29f}, {RestSolver::Elastic, 0, 1e24f},
                             {0, 0, 1e24f}};
    for (const FarCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", group flags " << c.groupFlags << ", far member at " << c.x << " m");
        RestScene scene(60);
        RestSolver& system = scene.particles();
        PhysicsParticleGroup* square = scene.OnFloor(c.flags, c.groupFlags, 7, 7);
        ASSERT_NE(square, nullptr);
        ASSERT_EQ(square->first, 0);
        for (int frame = 0; frame < kSettle; ++frame) scene.Frame();
        b2CircleShape dot;
        dot.m_radius = 0.1f;
        PhysicsParticleGroupDef definition;
        definition.particleFlags = c.flags;
        definition.position.Set(c.x, 30);
        PhysicsParticleGroup* far = system.CreateGroup(definition, dot);
        ASSERT_NE(far, nullptr);
        ASSERT_EQ(far->last - far->first, 1);
        const bool keepsShape = c.groupFlags != 0 || c.flags != 0;
        EXPECT_EQ(system.JoinGroups(square, far), !keepsShape);
        EXPECT_EQ(square->last - square->first, keepsShape ? 49 : 50);
        if (!keepsShape) {
            EXPECT_FALSE(system.SetGroupFlags(*square, RestSolver::RigidGroup));
        }
        for (int frame = 0; frame < 600; ++frame) {
            scene.Frame();
            for (int32_t i = 0; i < system.Count(); ++i) ASSERT_FALSE(system.Lost(i)) << "frame " << frame << ", particle " << i;
            for (int32_t i = 0; i < 49; ++i) {
                const b2Vec2 p = system.positions[size_t(i)];
                ASSERT_TRUE(p.x > 0 && p.x < kBox && p.y > 0 && p.y < kBox) << "frame " << frame << ", particle " << i;
                ASSERT_LT(system.velocities[size_t(i)].Length(), kRestSpeed) << "frame " << frame << ", particle " << i;
            }
        }
    }
}

// The sums over a rigid group's members stay finite wherever the group lies: a group made at the
// far edge of float (its members falling on few places there), or spanning so far that its inertia
// passes float's range, moves without a coordinate or speed turning to NaN.
TEST(ParticleScenesAtRest, RigidGroupsAtTheFarEdgeKeepFiniteSums)
{
    for (float x : {1e30f, 3e38f, -3e38f}) {
        SCOPED_TRACE(testing::Message() << "group at " << x << " m");
        RestScene scene(60);
        RestSolver& system = scene.particles();
        PhysicsParticleGroup* group = scene.Block(0, RestSolver::RigidGroup, 5, 5, b2Vec2(x, 30));
        ASSERT_NE(group, nullptr);
        for (int frame = 0; frame < 60; ++frame) {
            scene.Frame();
            for (int32_t i = 0; i < system.Count(); ++i) ASSERT_FALSE(system.Lost(i)) << "frame " << frame << ", particle " << i;
            EXPECT_TRUE(system.GroupCentre(*group).IsValid());
            EXPECT_TRUE(std::isfinite(system.GroupAngularVelocity(*group)));
        }
    }
}

// A 3 x 3 group made so far out that float rounds its members onto one point or a few, where no
// push can part them (two billion metres, the neighbour search's edge, and farther), of every flag
// that pushes or pulls a pair, at update speeds of whole and short sub-steps: with nothing else to
// speed them, their pushes apart leave them no faster than eight diameters a whole sub-step (each
// pair parts at no more than one) over 600 frames, where pushed every step they went faster every
// frame.
TEST(ParticleScenesAtRest, ParticlesFloatCannotPartKeepTheirSpeed)
{
    const uint32_t kPushing[] = {0, RestSolver::Powder, RestSolver::Repulsive, RestSolver::StaticPressure, RestSolver::Tensile,
                                 RestSolver::Viscous | RestSolver::Powder};
    for (const int updateSpeed : {60, 601}) {
        const float fastest = 8 * 2 * kRadius * float(updateSpeed);
        for (const float x : {2.1e9f, -2.1e9f, 1e25f, -3e38f}) {
            for (const uint32_t flags : kPushing) {
                SCOPED_TRACE(testing::Message() << "flags " << flags << ", group at " << x << " m, update speed " << updateSpeed);
                RestScene scene(updateSpeed);
                scene.world.SetGravity(0, 0);
                RestSolver& system = scene.particles();
                ASSERT_NE(scene.Block(flags, 0, 3, 3, b2Vec2(x, x)), nullptr);
                for (int frame = 0; frame < 600; ++frame) {
                    scene.Frame();
                    for (int32_t i = 0; i < system.Count(); ++i) {
                        ASSERT_FALSE(system.Lost(i)) << "frame " << frame << ", particle " << i;
                        ASSERT_LE(system.velocities[size_t(i)].Length(), fastest) << "frame " << frame << ", particle " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
