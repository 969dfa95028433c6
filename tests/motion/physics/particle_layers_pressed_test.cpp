// Layers of free particles lying on a fixture, pressed onto it by something heavier: a rigid group,
// an elastic group, a dynamic body, or a rigid barrier bar driven at a steady speed. Whatever
// presses them, no particle may end inside the floor or past it; the layer is held or squeezed out
// sideways. A room's physics world (scale 0.1, 60 steps a second, gravity 10 m/s² down; lengths in
// metres, 1 m = 10 px), particles of radius 0.5 m. Every particle is checked every frame.
#include "motion/physics/fixture_distance.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using PressSolver = PhysicsParticleSystem;

enum class PressFloor { ThickBox, ThinBox, Edge, Chain };
enum class PressLayer { Water, Elastic, Powder, Viscous };
enum class Hammer { RigidGroup, ElasticGroup, DynamicBody, BarrierBar };

const char* const kFloorNames[] = {"2 m box", "0.5 m box", "edge", "chain"};
const char* const kLayerNames[] = {"water", "elastic", "powder", "viscous"};
const char* const kHammerNames[] = {"rigid group", "elastic group", "dynamic body", "driven barrier bar"};

constexpr float kPressRadius = 0.5f;
constexpr float kFloorTop = 40;
constexpr float kFloorHalfWidth = 60;

class PressScene {
public:
    PressScene() : world(0.1f, 60)
    {
        world.SetGravity(0, 10);
        particles().radius = kPressRadius;
    }

    PressSolver& particles() { return world.Particles(); }

    void Floor(PressFloor kind)
    {
        b2BodyDef definition;
        floor = world.Library().CreateBody(&definition);
        const float left = -kFloorHalfWidth, right = kFloorHalfWidth;
        switch (kind) {
        case PressFloor::ThickBox:
        case PressFloor::ThinBox: {
            const float half = kind == PressFloor::ThickBox ? 1.0f : 0.25f;
            b2PolygonShape box;
            box.SetAsBox(kFloorHalfWidth, half, b2Vec2(0, kFloorTop + half), 0);
            floor->CreateFixture(&box, 0);
            break;
        }
        case PressFloor::Edge: {
            b2EdgeShape edge;
            edge.SetTwoSided(b2Vec2(left, kFloorTop), b2Vec2(right, kFloorTop));
            floor->CreateFixture(&edge, 0);
            break;
        }
        case PressFloor::Chain: {
            const b2Vec2 points[] = {{left, kFloorTop}, {-20, kFloorTop}, {0, kFloorTop}, {20, kFloorTop}, {right, kFloorTop}};
            b2ChainShape chain;
            chain.CreateChain(points, 5, b2Vec2(left - 1, kFloorTop), b2Vec2(right + 1, kFloorTop));
            floor->CreateFixture(&chain, 0);
            break;
        }
        }
    }

    // A group of columns x rows particles one diameter apart whose bottom row lies at `bottom`.
    PhysicsParticleGroup* Block(uint32_t flags, uint32_t groupFlags, int columns, int rows, float bottom, b2Vec2 velocity)
    {
        const float diameter = 2 * kPressRadius;
        b2PolygonShape box;
        box.SetAsBox(0.49f * diameter * float(columns), 0.49f * diameter * float(rows));
        PhysicsParticleGroupDef definition;
        definition.particleFlags = flags;
        definition.groupFlags = groupFlags;
        definition.position = b2Vec2(0, bottom - 0.5f * diameter * float(rows - 1));
        definition.linearVelocity = velocity;
        PhysicsParticleGroup* group = particles().CreateGroup(definition, box);
        EXPECT_NE(group, nullptr);
        if (group != nullptr) {
            EXPECT_EQ(group->last - group->first, columns * rows);
        }
        return group;
    }

    b2Body* DynamicBox(float half, float bottom, b2Vec2 velocity)
    {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position.Set(0, bottom - half);
        definition.linearVelocity = velocity;
        b2Body* body = world.Library().CreateBody(&definition);
        b2PolygonShape box;
        box.SetAsBox(half, half);
        body->CreateFixture(&box, 1.0f);
        return body;
    }

    // How deep the particle lies inside the floor's skin (0 when clear of it), and whether its
    // centre has passed the floor's top.
    float Depth(b2Vec2 p) const
    {
        float depth = 0;
        for (const b2Fixture* fixture = floor->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                depth = std::max(depth, kPressRadius - DistanceToFixture(*fixture, child, p).distance);
            }
        }
        return depth;
    }

    void Frame() { world.Simulate(60); }

    CPhysicsWorld world;
    b2Body* floor = nullptr;
};

uint32_t LayerFlags(PressLayer layer)
{
    switch (layer) {
    case PressLayer::Water: return 0;
    case PressLayer::Elastic: return PressSolver::Elastic;
    case PressLayer::Powder: return PressSolver::Powder;
    case PressLayer::Viscous: return PressSolver::Viscous;
    }
    return 0;
}

struct PressCase {
    PressFloor floor;
    PressLayer layer;
    Hammer hammer;
    float speed;  // m/s, downward
};

// The cases: every floor with every layer under every hammer, each combination at one speed of
// 10, 20, 100 and 400 m/s (100 to 4,000 px/s) taken in turn, so that each speed meets every floor,
// layer and hammer; and the rigid group at all four speeds on each floor with water.
std::vector<PressCase> PressCases()
{
    const float speeds[] = {10, 20, 100, 400};
    std::vector<PressCase> cases;
    int turn = 0;
    for (int floor = 0; floor < 4; ++floor)
        for (int layer = 0; layer < 4; ++layer)
            for (int hammer = 0; hammer < 4; ++hammer)
                cases.push_back({PressFloor(floor), PressLayer(layer), Hammer(hammer), speeds[(turn++ + floor + layer) % 4]});
    for (int floor = 0; floor < 4; ++floor)
        for (float speed : speeds) cases.push_back({PressFloor(floor), PressLayer::Water, Hammer::RigidGroup, speed});
    return cases;
}

// A 21 x 3 layer made resting on a floor 120 m wide; the hammer (21 particles or 10.5 m wide) made
// with its bottom 1 m above the layer and thrown down at the case's speed, then left to gravity
// for two seconds (the barrier bar is driven down at the speed all along). No particle's centre
// ever lies closer to the floor than a radius less a twentieth of a diameter, nor past its top
// while over it (a particle thrown off the floor's end falls past it rightly).
TEST(ParticleLayersPressed, NothingPressesAParticleIntoOrThroughAFixture)
{
    const float diameter = 2 * kPressRadius;
    for (const PressCase& c : PressCases()) {
        SCOPED_TRACE(testing::Message() << kHammerNames[int(c.hammer)] << " at " << c.speed << " m/s on " << kLayerNames[int(c.layer)]
                                        << " over a " << kFloorNames[int(c.floor)]);
        PressScene scene;
        scene.Floor(c.floor);
        PressSolver& system = scene.particles();
        const float layerBottom = kFloorTop - kPressRadius;
        ASSERT_NE(scene.Block(LayerFlags(c.layer), 0, 21, 3, layerBottom, b2Vec2(0, 0)), nullptr);
        const float hammerBottom = layerBottom - 3 * diameter - 1;
        const b2Vec2 thrown(0, c.speed);
        PhysicsParticleGroup* bar = nullptr;
        switch (c.hammer) {
        case Hammer::RigidGroup: ASSERT_NE(scene.Block(0, PressSolver::RigidGroup, 21, 21, hammerBottom, thrown), nullptr); break;
        case Hammer::ElasticGroup: ASSERT_NE(scene.Block(PressSolver::Elastic, 0, 21, 21, hammerBottom, thrown), nullptr); break;
        case Hammer::DynamicBody: scene.DynamicBox(0.5f * 21 * diameter, hammerBottom - kPressRadius, thrown); break;
        case Hammer::BarrierBar:
            bar = scene.Block(PressSolver::Barrier, PressSolver::RigidGroup, 21, 1, hammerBottom, thrown);
            ASSERT_NE(bar, nullptr);
            break;
        }
        float deepest = 0;
        int past = 0;
        for (int frame = 0; frame < 120; ++frame) {
            if (bar != nullptr)
                for (int32_t i = bar->first; i < bar->last; ++i) system.velocities[size_t(i)] = thrown;
            scene.Frame();
            for (int32_t i = 0; i < system.Count(); ++i) {
                const b2Vec2 p = system.positions[size_t(i)];
                deepest = std::max(deepest, scene.Depth(p));
                past += std::fabs(p.x) < kFloorHalfWidth && !(p.y <= kFloorTop);
            }
        }
        EXPECT_LE(deepest, 0.05f * diameter) << "the deepest any particle lay inside the floor, m";
        EXPECT_EQ(past, 0) << "particle-frames past the floor's top";
    }
}

}  // namespace

namespace {

// What holds the plate up: the still floor, a kinematic floor, a second plate on the floor, or a
// hinge at each of its ends, 4 m over the floor.
enum class PlateSupport { StillFloor, KinematicFloor, PlateOnPlate, Hinges };
const char* const kSupportNames[] = {"still floor", "kinematic floor", "second plate", "pair of hinges"};

struct PlateCase {
    PlateSupport support;
    PressLayer layer;
    float density;  // the press's
    float speed;    // m/s, downward
};

// A dynamic plate 30 x 2 m (300 x 20 px) lying on what supports it, a 21 x 3 layer of each kind on
// the plate, and a dynamic press 30 x 4 m of density 5 or 20 thrown down at it at 100 or 400 m/s
// (1,000 or 4,000 px/s), then left to gravity for two seconds. The plate takes the press's push only
// as far as what holds it up lets it move. Every frame, every particle: none lies below the top of
// the plate or the floor while over it, and none comes closer to either than half its radius (a
// plate knocked up off its support steps back into the particles on it before they step away);
// the plate lying on the floor sinks no deeper into it than the library's own contacts let a body
// sink (2 cm, skins included), and the hinged plate sags no more than that.
TEST(ParticleLayersPressed, ADynamicPressOnADynamicPlateHoldsNothingThroughIt)
{
    const float diameter = 2 * kPressRadius;
    std::vector<PlateCase> cases;
    for (int support = 0; support < 4; ++support)
        for (int layer = 0; layer < 4; ++layer)
            for (float density : {5.0f, 20.0f})
                for (float speed : {100.0f, 400.0f}) cases.push_back({PlateSupport(support), PressLayer(layer), density, speed});
    for (const PlateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "press of density " << c.density << " at " << c.speed << " m/s on " << kLayerNames[int(c.layer)]
                                        << " on a plate on a " << kSupportNames[int(c.support)]);
        PressScene scene;
        scene.Floor(PressFloor::ThickBox);
        if (c.support == PlateSupport::KinematicFloor) scene.floor->SetType(b2_kinematicBody);
        PressSolver& system = scene.particles();
        const auto body = [&](b2Vec2 half, float bottom, float density, b2Vec2 velocity) {
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position.Set(0, bottom - half.y);
            definition.linearVelocity = velocity;
            b2Body* made = scene.world.Library().CreateBody(&definition);
            b2PolygonShape box;
            box.SetAsBox(half.x, half.y);
            made->CreateFixture(&box, density);
            return made;
        };
        std::vector<b2Body*> holders{scene.floor};
        const float rest = c.support == PlateSupport::Hinges ? kFloorTop - 4 : kFloorTop;
        float plateBottom = rest;
        for (int k = c.support == PlateSupport::PlateOnPlate ? 2 : 1; k > 0; --k) {
            holders.push_back(body(b2Vec2(15, 1), plateBottom, 1, b2Vec2(0, 0)));
            plateBottom -= 2;
        }
        if (c.support == PlateSupport::Hinges) {
            for (float end : {-15.0f, 15.0f}) {
                b2RevoluteJointDef hinge;
                hinge.Initialize(scene.floor, holders[1], b2Vec2(end, rest - 1));
                scene.world.Library().CreateJoint(&hinge);
            }
        }
        const float layerBottom = plateBottom - kPressRadius;
        ASSERT_NE(scene.Block(LayerFlags(c.layer), 0, 21, 3, layerBottom, b2Vec2(0, 0)), nullptr);
        body(b2Vec2(15, 2), layerBottom - 3 * diameter + kPressRadius - 1, c.density, b2Vec2(0, c.speed));
        float deepest = 0, sunk = 0;
        int through = 0;
        for (int frame = 0; frame < 120; ++frame) {
            scene.Frame();
            for (int32_t i = 0; i < system.Count(); ++i) {
                const b2Vec2 p = system.positions[size_t(i)];
                for (b2Body* holder : holders) {
                    const b2Fixture& fixture = *holder->GetFixtureList();
                    deepest = std::max(deepest, kPressRadius - DistanceToFixture(fixture, 0, p).distance);
                    const auto& box = static_cast<const b2PolygonShape&>(*fixture.GetShape());
                    const b2Vec2 local = b2MulT(holder->GetTransform(), p);
                    through += std::fabs(local.x) < box.m_vertices[2].x && local.y > box.m_vertices[0].y;
                }
            }
            // How deep the plate on the floor lies in it, as the library's contact finds it, or how
            // far the hinged plate's middle has come down.
            const auto shape = [&](size_t n) { return static_cast<const b2PolygonShape*>(holders[n]->GetFixtureList()->GetShape()); };
            b2Manifold manifold;
            b2CollidePolygons(&manifold, shape(1), holders[1]->GetTransform(), shape(0), holders[0]->GetTransform());
            b2WorldManifold points;
            points.Initialize(&manifold, holders[1]->GetTransform(), shape(1)->m_radius, holders[0]->GetTransform(), shape(0)->m_radius);
            for (int32_t n = 0; n < manifold.pointCount; ++n) sunk = std::max(sunk, -points.separations[n]);
            if (c.support == PlateSupport::Hinges) sunk = std::max(sunk, holders[1]->GetPosition().y - (rest - 1));
        }
        EXPECT_EQ(through, 0) << "particle-frames below the top of a plate or the floor";
        EXPECT_LE(deepest, kPressRadius / 2) << "the deepest any particle lay inside a plate or the floor, m";
        EXPECT_LE(sunk, 0.02f) << "the deepest the plate on the floor sank into it, or the hinged plate sagged, m";
    }
}

// A dynamic box, light or not, thrown down onto a water layer whose particles are of any density
// from 1e-30 to float's largest and past it: the box and every particle stay finite every frame
// (a body far lighter than a particle moves with what presses it).
TEST(ParticleLayersPressed, AnyParticleDensityLeavesTheBodyPressingThemFinite)
{
    for (const float density : {1e-30f, 1.0f, 1e30f, 3e38f, INFINITY}) {
        for (const float boxDensity : {1e-3f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "particles of density " << density << ", a box of density " << boxDensity);
            PressScene scene;
            scene.Floor(PressFloor::ThickBox);
            PressSolver& system = scene.particles();
            system.density = density;
            ASSERT_NE(scene.Block(0, 0, 21, 3, kFloorTop - kPressRadius, b2Vec2(0, 0)), nullptr);
            b2Body* box = scene.DynamicBox(2, kFloorTop - 4, b2Vec2(0, 100));
            box->GetFixtureList()->SetDensity(boxDensity);
            box->ResetMassData();
            int lost = 0, boxLost = 0;
            for (int frame = 0; frame < 60; ++frame) {
                scene.Frame();
                boxLost += !box->GetPosition().IsValid() || !std::isfinite(box->GetAngle()) || !box->GetLinearVelocity().IsValid() ||
                           !std::isfinite(box->GetAngularVelocity());
                for (int32_t i = 0; i < system.Count(); ++i) lost += system.Lost(i);
            }
            EXPECT_EQ(boxLost, 0) << "frames the box was not finite";
            EXPECT_EQ(lost, 0) << "particle-frames not finite";
        }
    }
}

}  // namespace
