// Rigid groups made inside a still box, alone and beside another rigid group, or inside a paddle on
// its hub beside one, and particles made
// inside a rigid group that a dynamic box presses, in a room's physics world (scale 0.1, 60 frames
// a second; lengths in metres, 1 m = 10 px). Every member is checked every frame.
#include "motion/physics/fixture_distance.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"

#include "build_slowdown.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using InsideSolver = PhysicsParticleSystem;

// How deep a member's centre may come into a fixture's skin once its group is out, in radii.
constexpr float kOutOfBoxDepth = 0.25f;
// How deep, in radii, a group across a thin box that passes between its rows may rest in it on
// both sides, not leaving it: as deep as a move that carries a particle may bring it to a still
// fixture.
constexpr float kThreadedRest = 0.5f;
// How deep a member of one rigid group may lie in another's, in diameters.
constexpr float kRigidPairDepth = 0.25f;
constexpr float kRoomFloorTop = 60;
constexpr int kLeavingFrames = 120;
// Two rigid groups made on one spot cost many times one: the scenes beside a row are fewer and
// shorter (their groups leave the box within its first frames), and groups made on one spot
// have at most kMostOnOneSpot members.
constexpr int kBesideFrames = 60;
constexpr int kBesideScenes = int(120 / kBuildSlowdown);
constexpr int kMostOnOneSpot = 9;
constexpr int kLeavingScenes = int(240 / kBuildSlowdown);
constexpr int32_t kLeavingSpeeds[] = {30, 60, 61, 62, 120, 240, 601};

float DrawnBetween(std::mt19937& random, float low, float high) { return low + (high - low) * std::uniform_real_distribution<float>(0, 1)(random); }

// A room's world (scale 0.1) at an update speed drawn from kLeavingSpeeds, its gravity downward
// as `gravity` draws it, and particles of radius 15 to 60 cm.
template <typename DrawGravity>
std::unique_ptr<CPhysicsWorld> DrawnWorld(std::mt19937& random, DrawGravity gravity)
{
    auto world = std::make_unique<CPhysicsWorld>(0.1f, kLeavingSpeeds[random() % std::size(kLeavingSpeeds)]);
    world->SetGravity(0, gravity());
    world->Particles().radius = DrawnBetween(random, 0.15f, 0.6f);
    return world;
}

// A still floor across the room, its top at y kRoomFloorTop.
void AddFloor(CPhysicsWorld& world)
{
    b2BodyDef definition;
    definition.position.Set(40, kRoomFloorTop + 1);
    b2PolygonShape shape;
    shape.SetAsBox(40, 1);
    world.Library().CreateBody(&definition)->CreateFixture(&shape, 0);
}

// How deep the particle lies in the fixture's skin, in radii (negative: clear of it).
float DepthInSkin(const b2Fixture& fixture, b2Vec2 p, float radius) { return 1 - DistanceToFixture(fixture, 0, p).distance / radius; }

// Seeded scenes: a still box, thin (5 to 30 cm, which passes between a group's rows) or thick (1
// to 6 m), 4 to 20 m wide and turned up to half a radian, over a floor; a rigid group of 1 to 6 x
// 1 to 6 particles of radius 15 to 60 cm, turned up to a radian, made at rest with its centre
// anywhere within the box, so that the box may cut it with members on both sides; gravity on or
// off; update speeds with and without a short last sub-step. A group cut so leaves the box whole,
// through it to the side that takes every member out soonest, not member by member back and
// forth. Once every member lies out of the box (within kOutOfBoxDepth radii of its skin), none comes
// into it deeper than that again, nor crosses to its other side.
TEST(ParticleGroupsMadeInside, RigidGroupsMadeAcrossAStillBoxLeaveItWholeAndStayOut)
{
    for (uint32_t seed = 1; seed <= uint32_t(kLeavingScenes); ++seed) {
        std::mt19937 random(seed);
        const auto drawn = DrawnWorld(random, [&] { return random() % 4 == 0 ? 0.0f : 10.0f; });
        CPhysicsWorld& world = *drawn;
        InsideSolver& system = world.Particles();
        const float diameter = 2 * system.radius;
        AddFloor(world);
        const bool thin = random() % 2 == 0;
        const b2Vec2 half(0.5f * DrawnBetween(random, 4, 20), 0.5f * (thin ? DrawnBetween(random, 0.05f, 0.3f) : DrawnBetween(random, 1, 6)));
        const float turn = DrawnBetween(random, -0.5f, 0.5f);
        b2BodyDef boxDefinition;
        boxDefinition.position.Set(40, 30);
        b2Body* box = world.Library().CreateBody(&boxDefinition);
        b2PolygonShape boxShape;
        boxShape.SetAsBox(half.x, half.y, b2Vec2(0, 0), turn);
        const b2Fixture& fixture = *box->CreateFixture(&boxShape, 0);
        const int columns = 1 + int(random() % 6), rows = 1 + int(random() % 6);
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * diameter * float(columns) - 0.01f * diameter, 0.5f * diameter * float(rows) - 0.01f * diameter);
        PhysicsParticleGroupDef definition;
        definition.groupFlags = InsideSolver::RigidGroup;
        const b2Vec2 along(std::cos(turn), std::sin(turn));
        definition.position = boxDefinition.position + DrawnBetween(random, -half.x, half.x) * along +
                              DrawnBetween(random, -half.y - system.radius, half.y + system.radius) * b2Vec2(-along.y, along.x);
        definition.angle = DrawnBetween(random, -1, 1);
        const PhysicsParticleGroup* group = system.CreateGroup(definition, shape);
        ASSERT_NE(group, nullptr);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": update speed " << world.updateRate << ", radius " << system.radius << ", box "
                                        << 2 * half.x << " x " << 2 * half.y << " m turned " << turn << ", group " << columns << " x "
                                        << rows << " (" << group->last - group->first << " particles) turned " << definition.angle);
        // Each member's side of the box's middle line, once the group is out.
        std::vector<int> sides;
        for (int frame = 0; frame < kLeavingFrames; ++frame) {
            world.Simulate(60);
            float deepest = -INFINITY;
            int32_t worst = -1;
            for (int32_t i = group->first; i < group->last; ++i) {
                ASSERT_FALSE(system.Lost(i)) << "frame " << frame << ", particle " << i;
                const float depth = DepthInSkin(fixture, system.positions[size_t(i)], system.radius);
                if (depth > deepest) deepest = depth, worst = i;
            }
            if (sides.empty()) {
                if (deepest > kOutOfBoxDepth) continue;
                for (int32_t i = group->first; i < group->last; ++i)
                    sides.push_back(b2Cross(along, system.positions[size_t(i)] - boxDefinition.position) > 0 ? 1 : -1);
                continue;
            }
            ASSERT_LE(deepest, kOutOfBoxDepth) << "frame " << frame << ": particle " << worst << " back in the box";
            for (int32_t i = group->first; i < group->last; ++i) {
                const b2Vec2 offset = system.positions[size_t(i)] - boxDefinition.position;
                const int side = b2Cross(along, offset) > 0 ? 1 : -1;
                if (std::fabs(b2Dot(along, offset)) < half.x) {
                    ASSERT_EQ(side, sides[size_t(i - group->first)]) << "frame " << frame << ": particle " << i << " through the box";
                }
                sides[size_t(i - group->first)] = side;
            }
        }
        if (sides.empty()) {
            float deepest = -INFINITY;
            for (int32_t i = group->first; i < group->last; ++i)
                deepest = std::max(deepest, DepthInSkin(fixture, system.positions[size_t(i)], system.radius));
            EXPECT_LE(deepest, kThreadedRest) << "the group never left the box";
        }
    }
}

// The deepest a member of a rigid group lies in the members of another, in diameters.
float DeepestBetween(const InsideSolver& system, const PhysicsParticleGroup& a, const PhysicsParticleGroup& b)
{
    const float diameter = 2 * system.radius;
    float deepest = 0;
    for (int32_t i = a.first; i < a.last; ++i)
        for (int32_t j = b.first; j < b.last; ++j)
            deepest = std::max(deepest, 1 - (system.positions[size_t(i)] - system.positions[size_t(j)]).Length() / diameter);
    return deepest;
}

// Seeded scenes: a still box 4 to 20 m wide and 1 to 6 m tall over a floor; a rigid group of 1 to
// 6 x 1 to 6 particles of radius 15 to 60 cm, turned up to a radian, made at rest with its centre
// anywhere in the box, and, of up to kMostOnOneSpot members, one time in two a second one made on
// the same spot; a rigid row of 3 to 12 particles along one of the box's four faces, from touching
// it to four diameters away, so that the shortest way out of the box may end in the row; gravity
// on or off; update speeds with and without a short last sub-step. A group made inside leaves the box by a way that has room,
// or only as far as the row lets it: no member of it lies deeper in the row's members than
// kRigidPairDepth diameters, any frame (one made reaching into the row, from when it is out).
TEST(ParticleGroupsMadeInside, RigidGroupsLeavingAStillBoxKeepOutOfARigidRowBesideIt)
{
    for (uint32_t seed = 1; seed <= uint32_t(kBesideScenes); ++seed) {
        std::mt19937 random(seed);
        const auto drawn = DrawnWorld(random, [&] { return random() % 2 == 0 ? 0.0f : 10.0f; });
        CPhysicsWorld& world = *drawn;
        InsideSolver& system = world.Particles();
        const float diameter = 2 * system.radius;
        AddFloor(world);
        const b2Vec2 half(0.5f * DrawnBetween(random, 4, 20), 0.5f * DrawnBetween(random, 1, 6));
        b2BodyDef boxDefinition;
        boxDefinition.position.Set(40, 30);
        b2PolygonShape boxShape;
        boxShape.SetAsBox(half.x, half.y);
        world.Library().CreateBody(&boxDefinition)->CreateFixture(&boxShape, 0);
        // The row: along the face below, above, left of or right of the box.
        const int face = int(random() % 4);
        const bool across = face >= 2;
        const b2Vec2 out = face == 0 ? b2Vec2(0, 1) : face == 1 ? b2Vec2(0, -1) : face == 2 ? b2Vec2(-1, 0) : b2Vec2(1, 0);
        const float faceHalf = across ? half.y : half.x;
        const int rowLength = 3 + int(random() % 10);
        b2PolygonShape rowShape;
        rowShape.SetAsBox(0.5f * diameter * float(rowLength) - 0.01f * diameter, 0.49f * diameter);
        PhysicsParticleGroupDef rowDefinition;
        rowDefinition.groupFlags = InsideSolver::RigidGroup;
        rowDefinition.angle = across ? 0.5f * b2_pi : 0.0f;
        const b2Vec2 along(out.y, -out.x);
        rowDefinition.position = boxDefinition.position + (std::fabs(b2Dot(out, half)) + system.radius + DrawnBetween(random, 0, 4) * diameter) * out +
                                 DrawnBetween(random, -faceHalf, faceHalf) * along;
        const PhysicsParticleGroup* row = system.CreateGroup(rowDefinition, rowShape);
        ASSERT_NE(row, nullptr);
        const int columns = 1 + int(random() % 6), rows = 1 + int(random() % 6);
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * diameter * float(columns) - 0.01f * diameter, 0.5f * diameter * float(rows) - 0.01f * diameter);
        PhysicsParticleGroupDef definition;
        definition.groupFlags = InsideSolver::RigidGroup;
        definition.position = boxDefinition.position + b2Vec2(DrawnBetween(random, -half.x, half.x), DrawnBetween(random, -half.y, half.y));
        definition.angle = DrawnBetween(random, -1, 1);
        std::vector<const PhysicsParticleGroup*> inside{system.CreateGroup(definition, shape)};
        if (columns * rows <= kMostOnOneSpot && random() % 2 == 0) inside.push_back(system.CreateGroup(definition, shape));
        for (const PhysicsParticleGroup* group : inside) ASSERT_NE(group, nullptr);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": update speed " << world.updateRate << ", radius " << system.radius << ", box "
                                        << 2 * half.x << " x " << 2 * half.y << " m, row of " << rowLength << " on face " << face << ", "
                                        << inside.size() << " groups " << columns << " x " << rows << " made inside");
        // A group made reaching into the row is checked from when it is out.
        std::vector<uint8_t> apart;
        for (const PhysicsParticleGroup* group : inside) apart.push_back(DeepestBetween(system, *group, *row) <= kRigidPairDepth);
        for (int frame = 0; frame < kBesideFrames; ++frame) {
            world.Simulate(60);
            for (size_t k = 0; k < inside.size(); ++k) {
                const float deepest = DeepestBetween(system, *inside[k], *row);
                if (apart[k]) {
                    ASSERT_LE(deepest, kRigidPairDepth) << "frame " << frame << ": group " << k << " in the row";
                }
                apart[k] = apart[k] || deepest <= kRigidPairDepth;
            }
        }
    }
}

// Seeded scenes: a thin dynamic paddle (5 to 15 cm, 6 to 14 m long, of 0.1 to 10 times the
// particles' density) on a hub at its centre, level; a rigid group of 2 to 6 x 2 to 6 particles of
// radius 15 to 60 cm made at rest across the paddle, above it by up to a third of the group's
// height, so that the paddle cuts it and its shortest way out is up, and, of up to
// kMostOnOneSpot members, one time in two a second one made on the same spot; a rigid row of 3 to
// 12 particles above the group, from touching it to a diameter away; gravity
// off; update speeds with and without a short last sub-step. The group leaves the paddle through
// it by the way that has room: no member of it lies deeper in the row's members than
// kRigidPairDepth diameters, any frame.
TEST(ParticleGroupsMadeInside, RigidGroupsLeavingAPaddleOnItsHubKeepOutOfARigidRowBesideIt)
{
    for (uint32_t seed = 1; seed <= uint32_t(kBesideScenes); ++seed) {
        std::mt19937 random(seed);
        const auto drawn = DrawnWorld(random, [] { return 0.0f; });
        CPhysicsWorld& world = *drawn;
        InsideSolver& system = world.Particles();
        const float diameter = 2 * system.radius;
        const b2Vec2 hub(40, 30);
        const float length = DrawnBetween(random, 6, 14), thickness = DrawnBetween(random, 0.05f, 0.15f);
        b2BodyDef paddleDefinition;
        paddleDefinition.type = b2_dynamicBody;
        paddleDefinition.position = hub;
        b2Body* paddle = world.Library().CreateBody(&paddleDefinition);
        b2PolygonShape paddleShape;
        paddleShape.SetAsBox(0.5f * length, 0.5f * thickness);
        paddle->CreateFixture(&paddleShape, std::pow(10.0f, DrawnBetween(random, -1, 1)));
        b2BodyDef hubDefinition;
        hubDefinition.position = hub;
        b2RevoluteJointDef hinge;
        hinge.Initialize(world.Library().CreateBody(&hubDefinition), paddle, hub);
        world.Library().CreateJoint(&hinge);
        const int columns = 2 + int(random() % 5), rows = 2 + int(random() % 5);
        const float height = diameter * float(rows);
        // Above the paddle by up to a third of its height, the group's shortest way out is up, into the row.
        const float above = DrawnBetween(random, 0.05f, 0.33f) * height;
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * diameter * float(columns) - 0.01f * diameter, 0.5f * height - 0.01f * diameter);
        PhysicsParticleGroupDef definition;
        definition.groupFlags = InsideSolver::RigidGroup;
        definition.position = hub + b2Vec2(DrawnBetween(random, -0.25f, 0.25f) * length, -above);
        std::vector<const PhysicsParticleGroup*> inside{system.CreateGroup(definition, shape)};
        if (columns * rows <= kMostOnOneSpot && random() % 2 == 0) inside.push_back(system.CreateGroup(definition, shape));
        for (const PhysicsParticleGroup* group : inside) ASSERT_NE(group, nullptr);
        const int rowLength = 3 + int(random() % 10);
        b2PolygonShape rowShape;
        rowShape.SetAsBox(0.5f * diameter * float(rowLength) - 0.01f * diameter, 0.49f * diameter);
        PhysicsParticleGroupDef rowDefinition;
        rowDefinition.groupFlags = InsideSolver::RigidGroup;
        rowDefinition.position = definition.position - b2Vec2(0, 0.5f * height + system.radius + DrawnBetween(random, 0, 1) * diameter);
        const PhysicsParticleGroup* row = system.CreateGroup(rowDefinition, rowShape);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": update speed " << world.updateRate << ", radius " << system.radius << ", paddle "
                                        << length << " m, " << inside.size() << " groups " << columns << " x " << rows << " made "
                                        << above << " m above it, row of " << rowLength);
        for (int frame = 0; frame < kBesideFrames; ++frame) {
            world.Simulate(60);
            for (size_t k = 0; k < inside.size(); ++k)
                ASSERT_LE(DeepestBetween(system, *inside[k], *row), kRigidPairDepth) << "frame " << frame << ": group " << k << " in the row";
        }
    }
}

// Seeded scenes: a rigid group of 2 to 8 x 1 to 2 particles of radius 15 to 60 cm resting on a
// still floor under gravity, a dynamic box of 0.05 to 50 times the particles' density resting on
// it, and 1 to 3 free particles (of no flags, or water of a viscous or powder kind) made each
// between two neighbouring members, half a radius deep in both; update speeds with and without a
// short last sub-step. The particles are pushed out of the group, each push no larger than its
// overlap asks: no part of the box moves faster than twice the speed a whole diameter's overlap
// is pushed out at (a quarter of it a whole sub-step), as a light box that a particle so pushed
// presses may go, and no member comes into the box deeper than kOutOfBoxDepth radii. (A particle kept between two members may still set the group sliding on under the box,
// faster over some seconds, which is not checked here.)
TEST(ParticleGroupsMadeInside, ParticlesMadeBetweenMembersOfAPressedRigidGroupFlingNothing)
{
    for (uint32_t seed = 1; seed <= uint32_t(kLeavingScenes); ++seed) {
        std::mt19937 random(seed);
        const auto drawn = DrawnWorld(random, [] { return 10.0f; });
        CPhysicsWorld& world = *drawn;
        InsideSolver& system = world.Particles();
        const float diameter = 2 * system.radius;
        AddFloor(world);
        const int columns = 2 + int(random() % 7), rows = 1 + int(random() % 2);
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * diameter * float(columns) - 0.01f * diameter, 0.5f * diameter * float(rows) - 0.01f * diameter);
        PhysicsParticleGroupDef definition;
        definition.groupFlags = InsideSolver::RigidGroup;
        definition.position.Set(40, kRoomFloorTop - 0.5f * diameter * float(rows));
        const PhysicsParticleGroup* group = system.CreateGroup(definition, shape);
        ASSERT_NE(group, nullptr);
        const int32_t members = group->last - group->first;
        const float density = std::pow(10.0f, DrawnBetween(random, -1.3f, 1.7f));
        b2BodyDef boxDefinition;
        boxDefinition.type = b2_dynamicBody;
        const float boxHalfHeight = DrawnBetween(random, 0.5f, 2);
        boxDefinition.position.Set(40, kRoomFloorTop - diameter * float(rows) - boxHalfHeight);
        b2Body* box = world.Library().CreateBody(&boxDefinition);
        b2PolygonShape boxShape;
        boxShape.SetAsBox(0.5f * diameter * float(columns) * DrawnBetween(random, 0.5f, 2), boxHalfHeight);
        const b2Fixture& boxFixture = *box->CreateFixture(&boxShape, density);
        static constexpr uint32_t kMadeFlags[] = {0, InsideSolver::Viscous, InsideSolver::Powder};
        const int made = 1 + int(random() % 3);
        for (int k = 0; k < made; ++k) {
            const int32_t a = group->first + int32_t(random() % uint32_t(members));
            int32_t b = a;
            for (int32_t i = group->first; i < group->last; ++i)
                if (i != a && (b == a || (system.positions[size_t(i)] - system.positions[size_t(a)]).LengthSquared() <
                                             (system.positions[size_t(b)] - system.positions[size_t(a)]).LengthSquared()))
                    b = i;
            const b2Vec2 between = 0.5f * (system.positions[size_t(a)] + system.positions[size_t(b)]);
            system.Create(kMadeFlags[random() % std::size(kMadeFlags)], between, b2Vec2(0, 0), {}, 0);
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": update speed " << world.updateRate << ", radius " << system.radius << ", group "
                                        << columns << " x " << rows << ", box of density " << density << ", " << made << " made between");
        const float fastest = 2 * 0.25f * diameter * float(world.updateRate);
        for (int frame = 0; frame < kLeavingFrames; ++frame) {
            world.Simulate(60);
            for (int32_t i = group->first; i < group->last; ++i) {
                ASSERT_FALSE(system.Lost(i)) << "frame " << frame << ", particle " << i;
                ASSERT_LE(DepthInSkin(boxFixture, system.positions[size_t(i)], system.radius), kOutOfBoxDepth)
                    << "frame " << frame << ": particle " << i << " in the box";
            }
            b2AABB bounds;
            boxShape.ComputeAABB(&bounds, box->GetTransform(), 0);
            const float reach = 0.5f * (bounds.upperBound - bounds.lowerBound).Length();
            ASSERT_LE(box->GetLinearVelocity().Length() + std::fabs(box->GetAngularVelocity()) * reach, fastest) << "frame " << frame << ": the box";
        }
    }
}

}  // namespace
