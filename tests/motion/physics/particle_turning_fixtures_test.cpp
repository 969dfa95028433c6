// Fixtures turning through settled particles: a paddle turning about its middle over water in a
// tank, kinematic or a dynamic body driven by a hinge's motor, at tip speeds up to 400 m/s (4,000
// px/s, 40 rad/s, two thirds of a radian a step), and a disc on an arm sweeping through rigid
// groups. The paddle carries what it meets: no particle crosses it, whatever its shape or speed,
// a rigid group it cuts into leaves it whole, and the disc carries a group to its rim and not into
// another; what lies beyond the paddle's reach it leaves at rest, and a light paddle a heap spins
// however fast gathers contacts no farther than it reaches. A room's physics world (scale 0.1, 60 steps a second,
// gravity 10 m/s² down; lengths in metres, 1 m = 10 px). Every particle is checked every frame.
#include "motion/physics/fixture_distance.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"

#include "process_memory.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using TurnSolver = PhysicsParticleSystem;

enum class Paddle { ThinBox, ThickBox, Edge };
const char* const kPaddleNames[] = {"0.2 m box", "1 m box", "edge"};

// What fills the tank: a layer of each kind, or water with a row of rigid groups lying on it.
enum class Filling { Water, Elastic, Powder, Viscous, RigidGroups };
const char* const kFillingNames[] = {"water", "an elastic layer", "powder", "a viscous layer", "water under rigid groups"};

constexpr float kPaddleHalfLength = 10;  // the paddle's, from its hub to its tip
// The most a light paddle's frames may add to the process's peak resident memory.
constexpr double kGatheredMemory = SanitizedGrowth(64e6);
constexpr float kTankFloor = 40;
constexpr float kTankHalfWidth = 25;
const b2Vec2 kHub(0, 28);

struct TurnCase {
    Filling filling;
    Paddle paddle;
    bool dynamic;    // a dynamic body driven by a hinge's motor, or a kinematic one
    float radius;    // the particles'
    float tipSpeed;  // m/s
};

class TurnScene {
public:
    explicit TurnScene(float radius) : world(0.1f, 60)
    {
        world.SetGravity(0, 10);
        particles().radius = radius;
        b2BodyDef still;
        tank = world.Library().CreateBody(&still);
        b2PolygonShape box;
        box.SetAsBox(kTankHalfWidth + 1, 1, b2Vec2(0, kTankFloor + 1), 0);
        tank->CreateFixture(&box, 0);
        for (float side : {-1.0f, 1.0f}) {
            box.SetAsBox(1, 20, b2Vec2(side * (kTankHalfWidth + 1), kTankFloor - 20), 0);
            tank->CreateFixture(&box, 0);
        }
    }

    TurnSolver& particles() { return world.Particles(); }

    // A layer filling the tank's bottom 9 m, its columns one diameter apart; rigid groups of 3 x 3
    // lie in a row on water.
    void Fill(Filling filling)
    {
        static constexpr uint32_t kFlags[] = {0, TurnSolver::Elastic, TurnSolver::Powder, TurnSolver::Viscous, 0};
        const float diameter = 2 * particles().radius;
        b2PolygonShape box;
        box.SetAsBox(kTankHalfWidth - diameter, 4.5f);
        PhysicsParticleGroupDef definition;
        definition.particleFlags = kFlags[int(filling)];
        definition.position = b2Vec2(0, kTankFloor - 4.5f - 0.5f * diameter);
        ASSERT_NE(particles().CreateGroup(definition, box), nullptr);
        if (filling != Filling::RigidGroups) return;
        box.SetAsBox(1.49f * diameter, 1.49f * diameter);
        definition.particleFlags = 0;
        definition.groupFlags = TurnSolver::RigidGroup;
        for (float x = -kTankHalfWidth + 3 * diameter; x < kTankHalfWidth - 3 * diameter; x += 4 * diameter) {
            definition.position = b2Vec2(x, kTankFloor - 9 - 3 * diameter);
            ASSERT_NE(particles().CreateGroup(definition, box), nullptr);
        }
    }

    // The paddle, lying level across the hub, made still; Turn sets it going.
    void MakePaddle(Paddle kind, bool dynamic)
    {
        b2BodyDef definition;
        definition.type = dynamic ? b2_dynamicBody : b2_kinematicBody;
        definition.position = kHub;
        definition.gravityScale = 0;
        paddle = world.Library().CreateBody(&definition);
        if (kind == Paddle::Edge) {
            b2EdgeShape edge;
            edge.SetTwoSided(b2Vec2(-kPaddleHalfLength, 0), b2Vec2(kPaddleHalfLength, 0));
            paddle->CreateFixture(&edge, 0);
            // An edge has no area: the body weighs what the thin box does.
            const b2MassData mass{200, b2Vec2(0, 0), 200 * 4 * kPaddleHalfLength * kPaddleHalfLength / 12};
            paddle->SetMassData(&mass);
        } else {
            b2PolygonShape box;
            box.SetAsBox(kPaddleHalfLength, kind == Paddle::ThinBox ? 0.1f : 0.5f);
            paddle->CreateFixture(&box, 50);
        }
        if (!dynamic) return;
        b2RevoluteJointDef hinge;
        hinge.Initialize(tank, paddle, kHub);
        hinge.enableMotor = true;
        hinge.maxMotorTorque = 1e9f;
        motor = static_cast<b2RevoluteJoint*>(world.Library().CreateJoint(&hinge));
    }

    void Turn(float rate)
    {
        if (motor != nullptr) motor->SetMotorSpeed(rate);
        paddle->SetAngularVelocity(rate);
    }

    void Frame() { world.Simulate(60); }

    CPhysicsWorld world;
    b2Body* tank = nullptr;
    b2Body* paddle = nullptr;
    b2RevoluteJoint* motor = nullptr;
};

// Where p lies in the paddle's frame at this angle: x along it from the hub, y across it.
b2Vec2 InPaddleFrame(b2Vec2 p, float angle) { return b2MulT(b2Rot(angle), p - kHub); }

// Water, or a layer of another kind, settled for two seconds in a tank 50 m wide and 9 m deep (on
// water, a row of rigid groups); a paddle 20 m long turning about
// its middle 12 m above the floor, so that its lower arm sweeps 7 m deep through the water and
// passes 2 m above the floor. Every frame for a second, no particle lying within the paddle's sweep
// (a diameter short of its tip) at the frame's start and end has passed from one side of the paddle
// to the other, and none lies deeper in the paddle's skin than half a radius (a dynamic paddle's
// tip, pushed back by the water in the contact solve, may close on one going round it for a step).
TEST(ParticleTurningFixtures, NoParticleCrossesATurningPaddle)
{
    std::vector<TurnCase> cases;
    for (int paddle = 0; paddle < 3; ++paddle)
        for (bool dynamic : {false, true})
            for (float tipSpeed : {100.0f, 200.0f, 300.0f, 400.0f}) cases.push_back({Filling::Water, Paddle(paddle), dynamic, 0.5f, tipSpeed});
    for (float tipSpeed : {100.0f, 400.0f}) cases.push_back({Filling::Water, Paddle::ThinBox, false, 0.25f, tipSpeed});
    for (int filling = 1; filling < 5; ++filling)
        for (float tipSpeed : {100.0f, 400.0f})
            for (bool dynamic : {false, true}) cases.push_back({Filling(filling), Paddle::ThinBox, dynamic, 0.5f, tipSpeed});
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.dynamic ? "dynamic " : "kinematic ") << kPaddleNames[int(c.paddle)] << " with its tip at "
                                        << c.tipSpeed << " m/s through " << kFillingNames[int(c.filling)] << " of radius " << c.radius);
        TurnScene scene(c.radius);
        scene.Fill(c.filling);
        scene.MakePaddle(c.paddle, c.dynamic);
        for (int frame = 0; frame < 120; ++frame) scene.Frame();
        scene.Turn(c.tipSpeed / kPaddleHalfLength);
        const TurnSolver& system = scene.particles();
        const b2Fixture& blade = *scene.paddle->GetFixtureList();
        std::vector<b2Vec2> before(system.positions);
        float angle = scene.paddle->GetAngle();
        int crossed = 0;
        float nearestCrossing = kPaddleHalfLength, deepest = 0;
        for (int frame = 0; frame < 60; ++frame) {
            scene.Frame();
            const float now = scene.paddle->GetAngle();
            for (int32_t i = 0; i < system.Count(); ++i) {
                const b2Vec2 from = InPaddleFrame(before[size_t(i)], angle), to = InPaddleFrame(system.positions[size_t(i)], now);
                // Seen from the paddle, a particle that passes from one side to the other within
                // the circle the paddle sweeps crosses it on the way; one a diameter short of the
                // tip at both ends has not gone round it.
                const float reach = kPaddleHalfLength - 2 * c.radius;
                if ((from.y < 0) != (to.y < 0) && from.Length() < reach && to.Length() < reach) {
                    ++crossed;
                    nearestCrossing = std::min({nearestCrossing, from.Length(), to.Length()});
                }
                deepest = std::max(deepest, c.radius - DistanceToFixture(blade, 0, system.positions[size_t(i)]).distance);
            }
            before = system.positions;
            angle = now;
        }
        EXPECT_EQ(crossed, 0) << "particle-frames across the paddle, the nearest " << nearestCrossing << " m from the hub";
        EXPECT_LE(deepest, 0.5f * c.radius) << "m, the deepest any particle lay in the paddle's skin";
    }
}

// A disc at the end of an arm 9 m long, turning about the tank's hub with its rim at 10 or 40 m/s,
// kinematic or a dynamic body driven by a hinge's motor, sweeps 1.5 m deep through three 3 m
// rigid groups lying a metre apart on the floor. What the disc meets it carries to its rim, no
// farther, and not into the next group: every frame, no member has moved farther than twice what
// the rim moves in a frame (carried to it, then moving with it) and a diameter, none lies deeper
// than a quarter diameter in another group's, and none deeper in the disc than half a radius.
TEST(ParticleTurningFixtures, ATurningDiscCarriesGroupsOnlyToItsRimAndNotIntoOthers)
{
    constexpr float kArm = 9, kDisc = 1.5f, kRadius = 0.5f, kDiameter = 2 * kRadius;
    for (const bool dynamic : {false, true}) {
        for (const float rimSpeed : {10.0f, 40.0f}) {
            for (const float way : {1.0f, -1.0f}) {
                SCOPED_TRACE(testing::Message() << (dynamic ? "dynamic" : "kinematic") << " disc's rim at " << rimSpeed << " m/s, turning "
                                                << (way > 0 ? "one way" : "the other"));
                TurnScene scene(kRadius);
                TurnSolver& system = scene.particles();
                b2PolygonShape square;
                square.SetAsBox(1.49f * kDiameter, 1.49f * kDiameter);
                PhysicsParticleGroupDef definition;
                definition.groupFlags = TurnSolver::RigidGroup;
                std::vector<const PhysicsParticleGroup*> groups;
                for (const float x : {-4.0f, 0.0f, 4.0f}) {
                    definition.position = b2Vec2(x, kTankFloor - 1.5f);
                    groups.push_back(system.CreateGroup(definition, square));
                    ASSERT_NE(groups.back(), nullptr);
                }
                b2BodyDef arm;
                arm.type = dynamic ? b2_dynamicBody : b2_kinematicBody;
                arm.position = kHub;
                arm.angle = way * 0.5f * b2_pi;  // the disc level with the hub, on the side it turns down from
                arm.gravityScale = 0;
                scene.paddle = scene.world.Library().CreateBody(&arm);
                b2CircleShape disc;
                disc.m_radius = kDisc;
                disc.m_p.Set(0, kArm);
                scene.paddle->CreateFixture(&disc, 50);
                if (dynamic) {
                    b2RevoluteJointDef hinge;
                    hinge.Initialize(scene.tank, scene.paddle, kHub);
                    hinge.enableMotor = true;
                    hinge.maxMotorTorque = 1e9f;
                    scene.motor = static_cast<b2RevoluteJoint*>(scene.world.Library().CreateJoint(&hinge));
                }
                for (int frame = 0; frame < 30; ++frame) scene.Frame();
                scene.Turn(-way * rimSpeed / (kArm + kDisc));
                std::vector<b2Vec2> before = system.positions;
                const b2Fixture& rim = *scene.paddle->GetFixtureList();
                float farthest = 0, deepestInGroup = 0, deepestInDisc = 0;
                for (int frame = 0; frame < 120; ++frame) {
                    scene.Frame();
                    for (size_t a = 0; a < groups.size(); ++a) {
                        for (int32_t i = groups[a]->first; i < groups[a]->last; ++i) {
                            const b2Vec2 p = system.positions[size_t(i)];
                            farthest = std::max(farthest, (p - before[size_t(i)]).Length());
                            deepestInDisc = std::max(deepestInDisc, kRadius - DistanceToFixture(rim, 0, p).distance);
                            for (size_t b = a + 1; b < groups.size(); ++b)
                                for (int32_t j = groups[b]->first; j < groups[b]->last; ++j)
                                    deepestInGroup = std::max(deepestInGroup, 1 - (p - system.positions[size_t(j)]).Length() / kDiameter);
                        }
                    }
                    before = system.positions;
                }
                EXPECT_LE(farthest, 2 * rimSpeed / 60 + kDiameter) << "m, the farthest a member moved in a frame";
                EXPECT_LE(deepestInGroup, 0.25f) << "diameters, the deepest a member lay in another group";
                EXPECT_LE(deepestInDisc, 0.5f * kRadius) << "m, the deepest a member lay in the disc";
            }
        }
    }
}

// A rigid group of 10 x 6 thrown level at 100 to 300 m/s, with no gravity, across the circle a thin
// box or edge paddle sweeps, 2 to 8 m above its hub, the paddle turning freely on the hub (a dynamic
// body on a hinge with no motor) with its tip at 100 to 400 m/s: the paddle may cut into the group
// within a step, its members inside from both sides, and the group leaves it whole to one side.
// Every frame for a second, no member lies deeper in the paddle's skin than a quarter radius.
TEST(ParticleTurningFixtures, ARigidGroupAFreelyTurningPaddleCutsIntoLeavesItWhole)
{
    constexpr float kRadius = 0.3f, kDiameter = 2 * kRadius;
    for (const Paddle paddle : {Paddle::ThinBox, Paddle::Edge}) {
        for (const float tipSpeed : {100.0f, 200.0f, 300.0f, 400.0f}) {
            for (const float groupSpeed : {100.0f, 200.0f, 300.0f}) {
                for (const float above : {2.0f, 4.0f, 6.0f, 8.0f}) {
                    SCOPED_TRACE(testing::Message() << kPaddleNames[int(paddle)] << " paddle with its tip at " << tipSpeed << " m/s, a group at "
                                                    << groupSpeed << " m/s passing " << above << " m above its hub");
                    TurnScene scene(kRadius);
                    scene.world.SetGravity(0, 0);
                    scene.MakePaddle(paddle, true);
                    scene.motor->EnableMotor(false);
                    scene.Turn(tipSpeed / kPaddleHalfLength);
                    b2PolygonShape box;
                    box.SetAsBox(4.99f * kDiameter, 2.99f * kDiameter);
                    PhysicsParticleGroupDef definition;
                    definition.groupFlags = TurnSolver::RigidGroup;
                    definition.position = kHub + b2Vec2(-kPaddleHalfLength - 8, -above);
                    definition.linearVelocity.Set(groupSpeed, 0);
                    const PhysicsParticleGroup* group = scene.particles().CreateGroup(definition, box);
                    ASSERT_NE(group, nullptr);
                    const TurnSolver& system = scene.particles();
                    const b2Fixture& blade = *scene.paddle->GetFixtureList();
                    float deepest = 0;
                    for (int frame = 0; frame < 60; ++frame) {
                        scene.Frame();
                        for (int32_t i = group->first; i < group->last; ++i)
                            deepest = std::max(deepest, kRadius - DistanceToFixture(blade, 0, system.positions[size_t(i)]).distance);
                    }
                    EXPECT_LE(deepest, 0.25f * kRadius) << "m, the deepest a member lay in the paddle's skin";
                }
            }
        }
    }
}

// Particles at rest, with no gravity, on a ring 1.5 diameters beyond the circle a paddle's tip
// sweeps, two diameters apart: a thin box or edge paddle, kinematic or driven by a hinge's motor,
// turning with its tip at 100 to 400 m/s, never reaches them, though its tip's velocity points at
// them as it swings by. Every frame for a second, every particle stays where it was, at rest.
TEST(ParticleTurningFixtures, ParticlesBeyondATurningPaddlesReachStayAtRest)
{
    constexpr float kRadius = 0.25f, kRing = kPaddleHalfLength + 4 * kRadius;
    for (const Paddle paddle : {Paddle::ThinBox, Paddle::Edge}) {
        for (const bool dynamic : {false, true}) {
            for (const float tipSpeed : {100.0f, 400.0f}) {
                SCOPED_TRACE(testing::Message() << (dynamic ? "dynamic " : "kinematic ") << kPaddleNames[int(paddle)] << " with its tip at "
                                                << tipSpeed << " m/s");
                TurnScene scene(kRadius);
                scene.world.SetGravity(0, 0);
                TurnSolver& system = scene.particles();
                const int count = int(2 * b2_pi * kRing / (4 * kRadius));
                for (int k = 0; k < count; ++k) {
                    const float angle = 2 * b2_pi * float(k) / float(count);
                    system.Create(0, kHub + kRing * b2Vec2(std::cos(angle), std::sin(angle)), b2Vec2(0, 0), {}, 0);
                }
                scene.MakePaddle(paddle, dynamic);
                scene.Turn(tipSpeed / kPaddleHalfLength);
                const std::vector<b2Vec2> made(system.positions);
                int moved = 0;
                for (int frame = 0; frame < 60; ++frame) {
                    scene.Frame();
                    for (int32_t i = 0; i < system.Count(); ++i)
                        moved += !(system.positions[size_t(i)] == made[size_t(i)]) || !(system.velocities[size_t(i)] == b2Vec2(0, 0));
                }
                EXPECT_EQ(moved, 0) << "particle-frames away from rest";
            }
        }
    }
}

// Water settled for two seconds on a still barrier line (wall and barrier particles a diameter and
// a half apart) stretched across the tank a metre above its floor, with the paddle's lower arm
// sweeping a metre above the line: what the paddle throws down at the line, a kinematic paddle by
// its carry or a dynamic one by its meeting after the contact solve, stays above it. Every frame
// for a second, no particle passes from one side of the line to the other.
TEST(ParticleTurningFixtures, NoParticleIsThrownAcrossABarrierLine)
{
    constexpr float kRadius = 0.5f;
    constexpr float kLine = kTankFloor - 1;
    for (bool dynamic : {false, true}) {
        for (float tipSpeed : {200.0f, 400.0f}) {
            SCOPED_TRACE(testing::Message() << (dynamic ? "dynamic" : "kinematic") << " paddle with its tip at " << tipSpeed << " m/s");
            TurnScene scene(kRadius);
            TurnSolver& system = scene.particles();
            const float spacing = 1.45f * 2 * kRadius;
            int32_t rowEnd = 0;
            for (float x = -kTankHalfWidth + kRadius; x < kTankHalfWidth; x += spacing)
                rowEnd = system.Create(TurnSolver::Wall | TurnSolver::Barrier, b2Vec2(x, kLine), b2Vec2(0, 0), {}, 0) + 1;
            b2PolygonShape box;
            box.SetAsBox(kTankHalfWidth - 2 * kRadius, 3);
            PhysicsParticleGroupDef water;
            water.position = b2Vec2(0, kLine - 4);
            ASSERT_NE(system.CreateGroup(water, box), nullptr);
            scene.MakePaddle(Paddle::ThinBox, dynamic);
            for (int frame = 0; frame < 120; ++frame) scene.Frame();
            scene.Turn(tipSpeed / kPaddleHalfLength);
            int crossed = 0;
            for (int frame = 0; frame < 60; ++frame) {
                const std::vector<b2Vec2> before(system.positions);
                scene.Frame();
                for (int32_t i = rowEnd; i < system.Count(); ++i)
                    crossed += (before[size_t(i)].y < kLine) != (system.positions[size_t(i)].y < kLine);
            }
            EXPECT_EQ(crossed, 0) << "particle-frames across the line";
        }
    }
}

// A paddle on a hub so light (a ten-thousandth of a kilogram, an edge 8 m long) that a heap of 50
// particles made on one point at its tip sets it spinning at hundreds of radians a second, with a
// block of water and a block of wall particles, 20 m by 10 m, on either side of it and no gravity.
// However fast it spins, a member moves no farther in a step than across its circle, and the
// contacts each step gathers around it reach no farther: over 20 frames the process's peak memory
// grows by less than kGatheredMemory (gathered for as far as its tips would run at that spin,
// every water particle met every wall particle, 141 MB).
TEST(ParticleTurningFixtures, ALightPaddleSpunByAHeapGathersContactsOnlyWithinItsReach)
{
    TurnScene scene(0.25f);
    scene.world.SetGravity(0, 0);
    TurnSolver& system = scene.particles();
    b2PolygonShape block;
    block.SetAsBox(10, 5);
    PhysicsParticleGroupDef definition;
    definition.position = b2Vec2(12, kTankFloor - 5.5f);
    ASSERT_NE(system.CreateGroup(definition, block), nullptr);
    definition.particleFlags = TurnSolver::Wall;
    definition.position = b2Vec2(-12, kTankFloor - 5.5f);
    ASSERT_NE(system.CreateGroup(definition, block), nullptr);
    b2BodyDef body;
    body.type = b2_dynamicBody;
    body.position = kHub;
    b2Body* paddle = scene.world.Library().CreateBody(&body);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-4, 0), b2Vec2(4, 0));
    paddle->CreateFixture(&edge, 0);
    const b2MassData mass{1e-4f, b2Vec2(0, 0), 1e-7f};
    paddle->SetMassData(&mass);
    b2RevoluteJointDef hinge;
    hinge.Initialize(scene.tank, paddle, kHub);
    scene.world.Library().CreateJoint(&hinge);
    for (int k = 0; k < 50; ++k) system.Create(0, kHub + b2Vec2(3.5f, -0.2f), b2Vec2(0, 0), {}, 0);
    ResetPeakMemory();
    const double resident = StatusBytes("VmRSS:");
    float fastest = 0;
    for (int frame = 0; frame < 20; ++frame) {
        scene.Frame();
        fastest = std::max(fastest, std::fabs(paddle->GetAngularVelocity()));
    }
    EXPECT_GT(fastest, 100) << "rad/s: the heap spins the paddle";
    EXPECT_LT(StatusBytes("VmHWM:") - resident, kGatheredMemory);
}

}  // namespace
