// Layers of free particles lying on a fixture, pressed onto it by something heavier: a rigid group,
// an elastic group, a dynamic body, or a rigid barrier bar driven at a steady speed. Whatever
// presses them, no particle may end inside the floor or past it; the layer is held or squeezed out
// sideways. A room's physics world (scale 0.1, 60 steps a second, gravity 10 m/s² down; lengths in
// metres, 1 m = 10 px), particles of radius 0.5 m. Every particle is checked every frame. Layers
// thrown at a still fixture or wall row lying any way, or with a dynamic body thrown at them
// there at a glance, are checked alike at other radii, update speeds and gravity's ways; so are
// deep layers on light plates and stacks with a heavy box thrown onto them as fast as a game throws.
#include "motion/physics/fixture_distance.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    explicit PressScene(int32_t rate = 60) : world(0.1f, rate)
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

    // A group of columns x rows particles one diameter apart whose bottom row lies at `bottom`. The
    // grid lies on whole diameters of the shape's frame, so an even count's shape sits half a
    // diameter off the group's middle.
    PhysicsParticleGroup* Block(uint32_t flags, uint32_t groupFlags, int columns, int rows, float bottom, b2Vec2 velocity)
    {
        const float diameter = 2 * particles().radius;
        const b2Vec2 offset(columns % 2 == 0 ? 0.5f * diameter : 0.0f, rows % 2 == 0 ? 0.5f * diameter : 0.0f);
        b2PolygonShape box;
        box.SetAsBox(0.49f * diameter * float(columns), 0.49f * diameter * float(rows), offset, 0);
        PhysicsParticleGroupDef definition;
        definition.particleFlags = flags;
        definition.groupFlags = groupFlags;
        definition.position = b2Vec2(0, bottom - 0.5f * diameter * float(rows - 1)) - offset;
        definition.linearVelocity = velocity;
        PhysicsParticleGroup* group = particles().CreateGroup(definition, box);
        EXPECT_NE(group, nullptr);
        if (group != nullptr) {
            EXPECT_EQ(group->last - group->first, columns * rows);
        }
        return group;
    }

    // A dynamic box of half-extents `half` centred on x = 0, its bottom at `bottom`.
    b2Body* DynamicBox(b2Vec2 half, float bottom, float density, b2Vec2 velocity)
    {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position.Set(0, bottom - half.y);
        definition.linearVelocity = velocity;
        b2Body* body = world.Library().CreateBody(&definition);
        b2PolygonShape box;
        box.SetAsBox(half.x, half.y);
        body->CreateFixture(&box, density);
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
        case Hammer::DynamicBody: scene.DynamicBox(b2Vec2(0.5f * 21 * diameter, 0.5f * 21 * diameter), hammerBottom - kPressRadius, 1, thrown); break;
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
        std::vector<b2Body*> holders{scene.floor};
        const float rest = c.support == PlateSupport::Hinges ? kFloorTop - 4 : kFloorTop;
        float plateBottom = rest;
        for (int k = c.support == PlateSupport::PlateOnPlate ? 2 : 1; k > 0; --k) {
            holders.push_back(scene.DynamicBox(b2Vec2(15, 1), plateBottom, 1, b2Vec2(0, 0)));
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
        scene.DynamicBox(b2Vec2(15, 2), layerBottom - 3 * diameter + kPressRadius - 1, c.density, b2Vec2(0, c.speed));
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
            b2Body* box = scene.DynamicBox(b2Vec2(2, 2), kFloorTop - 4, 1, b2Vec2(0, 100));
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

namespace {

// A still fixture 100 m long through kMiddle, lying at an angle, its particles' side up the normal;
// an edge and a chain are given either way along. Or a row of wall particles there, one diameter
// apart.
enum class StillFixture { Edge, EdgeReversed, Chain, ChainReversed, ThickBox, ThinBox, WallRow };
const char* const kStillNames[] = {"edge", "reversed edge", "chain", "reversed chain", "2 m box", "0.2 m box", "wall row"};
// What is thrown: the layer itself, or a dynamic disc or box over the layer lying on the fixture.
enum class Thrown { Layer, Disc, Box };
const char* const kThrownNames[] = {"the layer", "a dynamic disc", "a dynamic box"};

const b2Vec2 kMiddle(0, 0);
constexpr float kStillHalfLength = 50;

struct ThrowCase {
    StillFixture fixture;
    float angle;  // the fixture's, radians
    Thrown thrown;
    PressLayer layer;
    float radius;   // the particles'
    float speed;    // m/s
    float heading;  // the throw's angle to the fixture, radians
    int32_t updateSpeed;
};

// The fixture's side of the particles: along it, and its normal, which points to them.
struct Side {
    b2Vec2 along, normal;
    explicit Side(float angle) : along(std::cos(angle), std::sin(angle)), normal(-std::sin(angle), std::cos(angle)) {}
    b2Vec2 At(float x, float up) const { return kMiddle + x * along + up * normal; }
};

// The fixture made, or null for the wall row.
const b2Fixture* MakeStill(CPhysicsWorld& world, StillFixture kind, const Side& side)
{
    const auto body = [&] {
        b2BodyDef definition;
        return world.Library().CreateBody(&definition);
    };
    const bool reversed = kind == StillFixture::EdgeReversed || kind == StillFixture::ChainReversed;
    const b2Vec2 a = side.At(reversed ? kStillHalfLength : -kStillHalfLength, 0), b = side.At(reversed ? -kStillHalfLength : kStillHalfLength, 0);
    switch (kind) {
    case StillFixture::Edge:
    case StillFixture::EdgeReversed: {
        b2EdgeShape edge;
        edge.SetTwoSided(a, b);
        return body()->CreateFixture(&edge, 0);
    }
    case StillFixture::Chain:
    case StillFixture::ChainReversed: {
        const b2Vec2 points[] = {a, 0.75f * a + 0.25f * b, 0.5f * (a + b), 0.25f * a + 0.75f * b, b};
        b2ChainShape chain;
        chain.CreateChain(points, 5, a + (a - b), b + (b - a));
        return body()->CreateFixture(&chain, 0);
    }
    case StillFixture::ThickBox:
    case StillFixture::ThinBox: {
        const float half = kind == StillFixture::ThickBox ? 1.0f : 0.1f;
        b2PolygonShape box;
        box.SetAsBox(kStillHalfLength, half, side.At(0, -half), std::atan2(side.along.y, side.along.x));
        return body()->CreateFixture(&box, 0);
    }
    case StillFixture::WallRow: {
        PressSolver& system = world.Particles();
        const float diameter = 2 * system.radius;
        for (float x = -kStillHalfLength; x <= kStillHalfLength; x += diameter) system.Create(PressSolver::Wall, side.At(x, 0), b2Vec2(0, 0), {}, 0);
        return nullptr;
    }
    }
    return nullptr;
}

// Every fixture at every angle under every throw, each with a layer kind, particle size, speed
// (10 to 400 m/s, 100 to 4,000 px/s), heading (a glance to straight on) and update speed (with a
// short last sub-step or several whole ones) taken in turn.
std::vector<ThrowCase> ThrowCases()
{
    const float angles[] = {0, 0.5f * b2_pi, 2.6f, -0.4f};
    const float radii[] = {0.5f, 0.2f, 0.35f};
    const float speeds[] = {10, 50, 150, 400};
    const float headings[] = {0.15f, 0.5f, 1.0f, 0.5f * b2_pi, 2.5f};
    const int32_t updateSpeeds[] = {60, 61, 62, 601, 120};
    std::vector<ThrowCase> cases;
    for (int fixture = 0; fixture < 7; ++fixture) {
        for (int angle = 0; angle < 4; ++angle) {
            for (int thrown = 0; thrown < 3; ++thrown) {
                const int turn = 4 * fixture + angle + thrown;
                cases.push_back({StillFixture(fixture), angles[angle], Thrown(thrown), PressLayer((turn + fixture) % 4), radii[turn % 3],
                                 speeds[(turn + thrown) % 4], headings[(turn + 2 * thrown) % 5], updateSpeeds[(turn + fixture + thrown) % 5]});
            }
        }
    }
    return cases;
}

// A 21 x 3 layer lies on the fixture or wall row, gravity (10 m/s²) pressing it on; the layer is
// thrown at it, or a dynamic disc or box (2 m across the middle, density 1) is thrown at the layer
// from 3 m off, and the scene runs a second. A body glancing along the fixture passes over the
// particles between, with no room to carry them to its far side. Every frame, every particle: its
// centre stays on its side of the fixture or row while over it, and lies no deeper in the
// fixture's skin than a quarter of its radius.
TEST(ParticleLayersPressed, NothingThrownAtAStillFixtureCarriesAParticleThroughIt)
{
    for (const ThrowCase& c : ThrowCases()) {
        SCOPED_TRACE(testing::Message() << kThrownNames[int(c.thrown)] << " (" << kLayerNames[int(c.layer)] << ", radius " << c.radius << ") at "
                                        << c.speed << " m/s, " << c.heading << " rad to a " << kStillNames[int(c.fixture)] << " at "
                                        << c.angle << " rad, update speed " << c.updateSpeed);
        CPhysicsWorld world(0.1f, c.updateSpeed);
        const Side side(c.angle);
        world.SetGravity(-10 * side.normal.x, -10 * side.normal.y);
        PressSolver& system = world.Particles();
        system.radius = c.radius;
        const b2Fixture* still = MakeStill(world, c.fixture, side);
        const int32_t walls = system.Count();
        const float diameter = 2 * c.radius;
        const b2Vec2 throwing = c.speed * (std::cos(c.heading) * side.along - std::sin(c.heading) * side.normal);
        b2PolygonShape box;
        box.SetAsBox(0.49f * diameter * 21, 0.49f * diameter * 3);
        PhysicsParticleGroupDef layer;
        layer.particleFlags = LayerFlags(c.layer);
        // On a wall row the layer lies a diameter up, clear of the row's particles.
        const float base = still == nullptr ? diameter : 0;
        layer.position = side.At(0, base + 1.5f * diameter + 0.01f);
        layer.angle = c.angle;
        if (c.thrown == Thrown::Layer) layer.linearVelocity = throwing;
        const PhysicsParticleGroup* group = system.CreateGroup(layer, box);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->last - group->first, 63);
        ASSERT_EQ(group->first, walls);
        if (c.thrown != Thrown::Layer) {
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position = side.At(0, base + 3 * diameter + 1.1f) - (3 / c.speed) * throwing;
            definition.angle = c.angle;
            definition.linearVelocity = throwing;
            b2Body* body = world.Library().CreateBody(&definition);
            b2CircleShape disc;
            disc.m_radius = 1;
            b2PolygonShape square;
            square.SetAsBox(1, 1);
            body->CreateFixture(c.thrown == Thrown::Disc ? static_cast<b2Shape*>(&disc) : &square, 1.0f);
        }
        const auto over = [&](b2Vec2 p) { return std::fabs(b2Dot(p - kMiddle, side.along)) < kStillHalfLength; };
        std::vector<b2Vec2> before = system.positions;
        float deepest = 0;
        int crossed = 0;
        for (int frame = 0; frame < 60; ++frame) {
            world.Simulate(60);
            for (int32_t i = walls; i < system.Count(); ++i) {
                const b2Vec2 p = system.positions[size_t(i)], was = before[size_t(i)];
                for (int32_t child = 0; still != nullptr && child < still->GetShape()->GetChildCount(); ++child)
                    deepest = std::max(deepest, c.radius - DistanceToFixture(*still, child, p).distance);
                crossed += over(p) && over(was) && b2Dot(was - kMiddle, side.normal) > 0 && !(b2Dot(p - kMiddle, side.normal) > 0);
            }
            before = system.positions;
        }
        EXPECT_EQ(crossed, 0) << "particle-frames that crossed the fixture";
        EXPECT_LE(deepest, 0.25f * c.radius) << "the deepest any particle lay in the fixture's skin, m";
    }
}

}  // namespace

namespace {

struct PlateStackCase {
    int plates;          // dynamic plates, each on a layer
    int rows;            // each layer's
    bool onLayer;        // the lowest plate lies on a layer on the floor, or on the floor itself
    uint32_t flags;      // the layers' particle flags
    float densities[3];  // the plates', lowest first
    float speed;         // the top plate's, m/s downward
    int32_t rate;        // the world's update speed
};

// Two or three dynamic plates stacked on the still floor with a layer of one kind, 21 x 1 or
// 21 x 3, between each two (and under the lowest, or not), the plates 22 m and 12 m wide in turn,
// their densities from 0.05 to 50 times the particles' in every order, the top one resting or
// thrown down at up to 100 m/s (1,000 px/s), at update speeds of 30, 60 and 120: a particle pressed
// between two plates that fall, land or are struck together is held out of both, the plates give
// way to it.
// Every frame, every particle: none lies deeper in the floor or a plate than a quarter of its
// radius, and none gets below the floor's top while over it.
TEST(ParticleLayersPressed, APlateStackHoldsItsLayersOutOfEveryPlate)
{
    const float diameter = 2 * kPressRadius;
    const uint32_t kinds[] = {0, PressSolver::Elastic, PressSolver::Powder, PressSolver::Viscous, PressSolver::Tensile};
    const float orders[][3] = {{0.05f, 1, 50}, {50, 1, 0.05f}, {1, 50, 0.05f}, {0.05f, 50, 1}};
    const int32_t rates[] = {60, 120, 30};
    std::vector<PlateStackCase> cases;
    int turn = 0;
    for (float speed : {0.0f, 10.0f, 40.0f, 100.0f})
        for (const auto& order : orders)
            for (int plates : {2, 3}) {
                cases.push_back({plates, turn % 4 < 2 ? 1 : 3, turn % 2 == 1, kinds[turn % 5], {order[0], order[1], order[2]}, speed, rates[turn % 3]});
                ++turn;
            }
    for (const PlateStackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plates << " plates on layers of " << c.rows << " rows, of densities " << c.densities[0] << ", " << c.densities[1] << ", "
                                        << c.densities[2] << (c.onLayer ? " on a layer" : " on the floor") << ", layers of flags " << c.flags
                                        << ", the top one at " << c.speed << " m/s, update speed " << c.rate);
        PressScene scene(c.rate);
        scene.Floor(PressFloor::ThickBox);
        PressSolver& system = scene.particles();
        std::vector<b2Body*> holders{scene.floor};
        float bottom = kFloorTop;
        for (int plate = 0; plate < c.plates; ++plate) {
            if (plate > 0 || c.onLayer) {
                ASSERT_NE(scene.Block(c.flags, 0, 21, c.rows, bottom - kPressRadius, b2Vec2(0, 0)), nullptr);
                bottom -= float(c.rows) * diameter;
            }
            const b2Vec2 thrown(0, plate + 1 == c.plates ? c.speed : 0);
            holders.push_back(scene.DynamicBox(b2Vec2(plate % 2 == 0 ? 11.0f : 6.0f, 1), bottom, c.densities[plate], thrown));
            bottom -= 2;
        }
        float deepest = 0;
        int below = 0;
        for (int frame = 0; frame < 120; ++frame) {
            scene.Frame();
            for (int32_t i = 0; i < system.Count(); ++i) {
                const b2Vec2 p = system.positions[size_t(i)];
                for (const b2Body* holder : holders)
                    deepest = std::max(deepest, kPressRadius - DistanceToFixture(*holder->GetFixtureList(), 0, p).distance);
                below += std::fabs(p.x) < kFloorHalfWidth && !(p.y <= kFloorTop);
            }
        }
        EXPECT_LE(deepest, kPressRadius / 4) << "the deepest any particle lay inside a plate or the floor, m";
        EXPECT_EQ(below, 0) << "particle-frames below the floor's top";
    }
}

}  // namespace

namespace {

// What the layer the heavy box is thrown onto lies on: a light dynamic plate on the floor, or a
// stack of one on a layer on another.
enum class ThrownOnto { Plate, Stack };
const char* const kOntoNames[] = {"a light plate", "a light stack"};

struct HeavyThrowCase {
    ThrownOnto onto;
    uint32_t flags;  // the layers' particle flags
    int rows;        // of the layer the box is thrown onto
    float radius;    // the particles'
    float speed;     // the box's, m/s downward
    float density;   // the box's; the plates' is 0.05
    int32_t rate;    // the world's update speed
};

// Every layer kind with 3 to 6 rows, on a plate or a stack, each with a particle radius of 0.15 to
// 0.5 m, a throw of 100 to 400 m/s (1,000 to 4,000 px/s), a box density of 20 or 50 and an update
// speed of 60, 120, 30, 61 or 240 taken in turn.
std::vector<HeavyThrowCase> HeavyThrowCases()
{
    const uint32_t kinds[] = {0, PressSolver::Elastic, PressSolver::Powder, PressSolver::Viscous, PressSolver::Tensile};
    const float radii[] = {0.15f, 0.25f, 0.5f};
    const float speeds[] = {100, 200, 300, 400};
    const int32_t rates[] = {60, 120, 30, 61, 240};
    std::vector<HeavyThrowCase> cases;
    int turn = 0;
    for (int onto = 0; onto < 2; ++onto)
        for (uint32_t flags : kinds)
            for (int rows = 3; rows <= 6; ++rows) {
                cases.push_back({ThrownOnto(onto), flags, rows, radii[turn % 3], speeds[(turn + onto) % 4], turn % 2 == 0 ? 20.0f : 50.0f,
                                 rates[(turn / 4 + turn) % 5]});
                ++turn;
            }
    return cases;
}

// A heavy box (3 m tall, 0.6 times the layer's width, of density 20 or 50: 400 to 1,000 times a
// plate's) thrown down from 1 m over a layer 21 wide lying on a light dynamic plate 1 m thick
// (density 0.05) on the still floor, or on such a plate on a 3-row layer on another, then two
// seconds of gravity. The library moves the box through most of a thin layer, or all of it and
// into the plate under it, within one step; every particle it passes into ends ahead of it, or the
// box stops at it. Every frame, every particle: none lies deeper in the box, a plate or the floor
// than a quarter of its radius, and none gets below the floor's top while over it.
void ThrowHeavyBox(const HeavyThrowCase& c)
{
    SCOPED_TRACE(testing::Message() << "a box of density " << c.density << " at " << c.speed << " m/s onto " << c.rows << " rows of flags "
                                    << c.flags << ", radius " << c.radius << ", on " << kOntoNames[int(c.onto)] << ", update speed "
                                    << c.rate);
    PressScene scene(c.rate);
    scene.Floor(PressFloor::ThickBox);
    PressSolver& system = scene.particles();
    system.radius = c.radius;
    const float diameter = 2 * c.radius;
    const float width = 21 * diameter;
    std::vector<b2Body*> holders{scene.floor};
    float bottom = kFloorTop;
    for (int plate = c.onto == ThrownOnto::Stack ? 2 : 1; plate > 0; --plate) {
        holders.push_back(scene.DynamicBox(b2Vec2(0.5f * width + 0.5f, 0.5f), bottom, 0.05f, b2Vec2(0, 0)));
        bottom -= 1;
        const int rows = plate > 1 ? 3 : c.rows;
        ASSERT_NE(scene.Block(c.flags, 0, 21, rows, bottom - c.radius, b2Vec2(0, 0)), nullptr);
        bottom -= float(rows) * diameter;
    }
    holders.push_back(scene.DynamicBox(b2Vec2(0.3f * width, 1.5f), bottom - 1, c.density, b2Vec2(0, c.speed)));
    float deepest = 0;
    int below = 0;
    for (int frame = 0; frame < 120; ++frame) {
        scene.Frame();
        for (int32_t i = 0; i < system.Count(); ++i) {
            const b2Vec2 p = system.positions[size_t(i)];
            for (const b2Body* holder : holders)
                deepest = std::max(deepest, (c.radius - DistanceToFixture(*holder->GetFixtureList(), 0, p).distance) / c.radius);
            below += std::fabs(p.x) < kFloorHalfWidth && !(p.y <= kFloorTop);
        }
    }
    EXPECT_LE(deepest, 0.25f) << "the deepest any particle lay inside the box, a plate or the floor, in radii";
    EXPECT_EQ(below, 0) << "particle-frames below the floor's top";
}

TEST(ParticleLayersPressed, AHeavyBoxThrownOntoALightStackBuriesNoParticle)
{
    for (const HeavyThrowCase& c : HeavyThrowCases()) ThrowHeavyBox(c);
}

}  // namespace
