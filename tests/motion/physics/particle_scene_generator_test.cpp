// Seeded random particle scenes checked against the solver's invariants, frame after frame, over
// every particle. A scene (lengths in metres, 1 m = 10 px, inside an 80 m square room of edges)
// runs at an update speed drawn from kUpdateSpeeds (some with a short last sub-step), for kFrames
// frames or, one scene in kLongOneIn, kLongFrames (a closed scene: nothing kinematic or driven in
// it). It combines static and moving fixtures (thick and thin boxes, edges, chains), paddles turning at up to kMostTipSpeed at their tips (kinematic,
// or dynamic, free or on a hub), dynamic bodies of random density (alone and thrown, or stacked on a
// slab with layers of particles between them, the top one thrown down onto the rest), rows and
// groups of wall particles, barrier lines still and driven, heaps of particles made on one point,
// groups of every flag made at random sizes and thrown at up to 400 m/s (4,000 px/s), some made
// inside other groups or inside box fixtures, and particles and groups made far out: just past the
// room, at the edge of what the neighbour search places (2^31 diameters) and beyond, up to 3e38,
// one joined into a rigid group. Each frame holds:
// - no particle lies deeper in a fixture than kFixtureTolerance radii, and none crosses a static
//   fixture's shape between two frames (but where, over a frame of several sub-steps, it may have
//   gone round the shape's end; a particle made inside a fixture, from when it is out);
// - none crosses a wall row or enters a wall block (one made inside a block, from when it is out),
//   none crosses a barrier line of another group (but where, over a frame of several sub-steps, it
//   may have gone round the line's end, or the line's end round it);
// - no rigid group's member lies inside another rigid group's member deeper than kRigidDepth
//   diameters (groups made inside one another, from when they are apart);
// - every position and velocity is finite;
// - no particle is faster than the speed bound: kSpeedFactor times the fastest thing thrown or
//   driven plus gravity times the time run, and kOverlapPush diameters a step on top (what the
//   pairs of one step may push a particle out of an overlap by);
// - no contact keeps for the next step an impulse (per unit particle mass, a speed) above what
//   would stop the scene's whole mass (its particles' and dynamic bodies', in particle masses)
//   moving at that bound;
// - in a closed scene (nothing kinematic, no driven barrier row) that has settled (its mass's mean
//   speed below kSettledSpeed diameters a second for a second), the kinetic energy of what is in
//   the room, less what gravity gave it by bringing it down since, never rises past kEnergyRise
//   times its energy at that mean speed;
// - the process's peak resident memory grows by less than kMemoryBound over the scene.
// Every broken invariant fails the test; a scene ends at the frame of its first. ParticleScenes.Generated
// runs kCiScenes seeds (less the open ones of kOpenSeeds), ParticleScenes.OnceBroken the seeds of
// kLongRunFullSeeds and the classic scenes of kLongRunSeeds; scripts/particle-scenes runs the disabled
// long run over more.
#include "motion/physics/fixture_distance.h"
#include "motion/physics/particles/particle_system.h"
#include "motion/physics/physics_world.h"

#include "build_slowdown.h"
#include "process_memory.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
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
constexpr int kLongFrames = 10000;
constexpr int kLongOneIn = 60;
// Update speeds: 61, 62 and 601 end each 60 fps frame with a short sub-step. A long scene draws
// from the first five, so its frames cost at most two sub-steps.
constexpr int32_t kUpdateSpeeds[] = {30, 60, 61, 120, 62, 240, 601, 60};
constexpr int kLongUpdateSpeeds = 5;
// A sanitized build runs kBuildSlowdown times fewer, so that the program keeps within its time limit.
constexpr int kCiScenes = int(160 / kBuildSlowdown);
// Seeds of the long run whose classic scenes once broke an invariant, run in CI as well: a particle sent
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
// Seeds of the long run whose scenes of every dimension (not the classic ones) once broke an
// invariant, run in CI as well: a group made at -3e38 whose offsets from a heap's turning barrier
// lines overflow; a rigid group a dynamic disc carried its own radius too far, across a driven
// barrier row; a rigid group made inside a kinematic box carried out into another rigid group;
// particles sent off at the rim speed of a light paddle on a hub, which particles or a kinematic
// paddle had spun, as if the hub held the paddle against turning; a settled scene's particle that
// slid on slowly and fell off a ledge; a particle a fast paddle carried after the barrier lines'
// holds, or a driven barrier row a paddle turned after them, across a line; a box thrown down onto
// a stack at 30 to 370 m/s, or a heavy one landing on it, that passed over a layer's particles in
// one step and carried them into the box under it or held them inside, and a rigid group a box so
// held; a box thrown at 110 and 265 m/s that the library stopped at the slab under a layer within
// its step, the layer inside it; a rigid group leaving a dynamic box it was made in into another
// rigid group; a driven barrier row leaving a fixture across a particle; a rigid group a fast
// paddle turned, after the solve, into another one; a heavy box thrown at 15 to 378 m/s onto a
// stack, or onto a light box on a layer, whose move in a step (the library's, or the solve's shift
// of it or of the box under the layer) left the layer's particles inside one of the boxes; a rigid
// group a paddle turning on its hub, or a box it was made in, had cut into, its members in it from
// both sides, that left it member by member back and forth; a rigid group a free paddle, or a box
// of a stack, carried into another dynamic box that could have given way, pressed into the one
// between them; a layer's particle, or one next to a group made inside a box, that a shift out of
// an overlap carried farther than its contacts were gathered for, through the slab under the layer
// or into a box; a light paddle on a hub that a group made inside it shifted, or moved aside to
// give way, off its hub, which the library pulled back into the group; a rigid row sliding over a
// floor after a tilted box drawing away from it, which stood where it was until the library's next
// step, the row ending the step inside it, or held back so into another rigid group; a particle a
// fast free paddle, met again after the solve, carried into a wall row; a particle a light paddle
// on a hub flung off faster than the bound, struck by a heap's particles at many points with
// impulses kept from a step it stood elsewhere; a rigid group made inside a slab, that a stack's
// boxes shifted back into it, sent off faster than the bound by a velocity undoing the shift; a
// heavy box thrown at over 300 m/s onto a stack whose layers' inner rows, meeting nothing, held
// nothing up, the layer's particles pressed into a box, or a rigid group squeezed between boxes
// into one; a rigid group made across a thin still box, its members on both sides, that left it
// member by member back and forth, each time only as far as half a radius from it, or that left one
// through it onto another rigid group and a barrier line; a rigid group with a particle pressed
// between two of its members, or made inside a layer pressed by a box, that the sweeps from the
// holds up pushed each way in turn, faster each time, into a box; a light dynamic box on the ground
// that the sweeps from the holds pushed, between particles meeting its turn and a heavier box
// turning it, faster each sweep until its particles' speeds were no longer numbers (10,000 frames);
// a rigid group a dynamic box or a free paddle pressed against a room wall, that left the body for
// the wall where the body could have given way, or that a paddle on a hub cut into by a wall left
// toward the wall; a particle a heavy box pressed at a wall row across a gap, that the carried
// sweeps let through the row; a rigid row made inside a still box, wedged between it and another
// still fixture, that left each for the other in turn and ended half a radius deep in one; a
// particle that went round a barrier line's end over a frame of many sub-steps; particles of a
// group made two billion metres out, which float rounds onto one point, pushed apart faster every
// step without moving; a particle of a group made inside another next to a wall block, its centre
// just past the outer row's line, that the rows drew into the block; a particle of a solid group
// squeezed between a thrown box and a kinematic paddle, that the box's push out, met last, left
// inside the paddle; a light paddle on a hub that a heap's particles struck at many points at once,
// left by the sweeps sliding off its hub, then spun by the slide into flinging a particle off its
// tip faster than the bound; a rigid group pressed against a room wall that a turning kinematic
// paddle carried no farther than the wall let its whole move go, left inside the paddle, where it
// could have slid up along the wall; a rigid group wedged between a still box or edge and a dynamic
// box that could give no way for the free particles by it, that left each for the other in turn and
// ended as deep in the fixture as a free particle is let go; a turning rigid group held back behind
// a box drawing away from it by one move for all its members, which could not keep those on its far
// side out of a still box; a layer's particle that the solve's shift out of an overlap carried into
// a still box, met again after the solve by its velocity alone; a rigid group a dynamic box carried
// deep into another rigid group that it touched, the pair within reach by float's rounding and so
// let be; a driven barrier row, and a rigid group, that a fast kinematic paddle's tip, swinging
// past beyond reach, turned after the solve as if it came on along its velocity there, into another
// rigid group or through a wall row; a free particle a little inside a box of a stack when the step
// began, or one a box stepped back onto after its own last round, that the step's end left deeper
// in the box than a resting contact lies; one squeezed between two boxes of a stack, or made inside
// one of two boxes stacked on each other, that the step's end left deep in both; a turning box
// between two layers that the particles of each stepped back in turn, past where it began the step,
// onto the other, or that passed over particles by its turn, which no step back undid; a rigid
// group squeezed between a dynamic body that could not give way (a paddle on its hub, or a box
// pressing free particles) and another rigid group pressing it, that could leave the body only by
// pushing the other back; a rigid group that a dynamic box moved onto, giving way to another group
// leaving it, or stepping back to a free particle it had come onto; a free particle a dynamic box
// came onto, off which the box steps back though a rigid group lies behind it, deeper in the box
// than a group's solved motion may carry a member, or touching it; a rigid row a kinematic box's
// corner cut into, that left it by the way the still fixtures left open deep into a dynamic box
// that could give it no way; a rigid group a turning paddle carried against a still box or chain
// half a radius deep into it, or that a kinematic paddle still turned after the last round of the
// stop at the fixtures and so carried on at its own speed through a room's edge; a rigid group that
// left a kinematic paddle for a still chain behind it as deep as a free particle is let go; a
// particle a fast rigid group pressed aslant onto a wall row, whose solved motion passed between
// the row's particles.
constexpr uint32_t kLongRunFullSeeds[] = {3216, 2779, 2870, 2196, 3828, 3398, 2329, 3324, 1062, 1108, 1250, 1282, 1183, 5117, 5962, 5789,
                                          5258, 1154, 5094, 5455, 9215, 9382, 9476, 1268, 5257, 5298, 10607, 10789, 9192, 9266,
                                          6043, 12424, 13196, 12038, 14376, 14390, 14357, 11247, 16289, 14028, 14031, 15003, 14506,
                                          20785, 18193, 19739, 21919, 26453, 17033, 19355, 16782, 9841, 22824, 23365,
                                          18304, 20441, 24146, 23120, 26758, 26753, 39768, 36649, 34572, 45112, 38435, 36092,
                                          36095, 36040, 40759, 42004, 39916, 24753, 31858, 36115, 41670, 46255, 24620, 24739,
                                          25734, 36363, 22302, 22478, 39607, 28790, 47877, 48041, 56161, 33420, 55695, 53413,
                                          47919, 47888};
// Seeds among the CI's whose faults are still open, left out of ParticleScenes.Generated and run by
// ParticleScenes.DISABLED_OpenFaults until they are mended (none now).
constexpr std::array<uint32_t, 0> kOpenSeeds{};
// The most a moving box is turned, in radians.
constexpr float kMostTurn = 0.5f;
// How deep a particle's centre may come into a fixture's skin, in radii.
constexpr float kFixtureTolerance = 0.25f;
// How deep a rigid group's member may lie in another rigid group's, in diameters.
constexpr float kRigidDepth = 0.25f;
// The fastest a paddle's tip turns, in m/s.
constexpr float kMostTipSpeed = 400;
// How many times the fastest thing thrown or driven, with gravity's speed, a particle may reach:
// what meets a surface coming on at the fastest speed may leave it at three times it.
constexpr float kSpeedFactor = 3;
// The most the pairs of one step push a particle out of an overlap, in diameters a step: its
// kMostNeighbours pairs, each pushing it a third of a diameter a step at most (pressure, powder
// and repulsion at their strengths, shared with the other particle). A heap made on one point
// opens at up to 6.8.
constexpr float kOverlapPush = 8;
// A closed scene has settled once its mean speed has kept below this many diameters a second for
// a second (its piles at rest come to 0.2 to 1.1), and its kinetic energy may then rise to this
// many times that speed's.
constexpr float kSettledSpeed = 2;
constexpr float kEnergyRise = 4;
// The most a scene's frames may add to the process's peak resident memory.
constexpr double kMemoryBound = SanitizedGrowth(64e6);

enum Invariant {
    InFixture,
    ThroughFixture,
    ThroughWall,
    ThroughBarrier,
    RigidOverlap,
    NotFinite,
    TooFast,
    ImpulseKept,
    EnergyRose,
    Memory,
    kInvariants
};
const char* const kInvariantNames[kInvariants] = {"inside a fixture",   "through a fixture", "through a wall row",       "across a barrier line",
                                                   "rigid groups overlapping", "not finite",  "faster than the bound", "kept impulse past the bound",
                                                   "settled energy rose", "memory"};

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
    // A classic scene holds what the generator made before paddles, dynamic bodies, other update
    // speeds, long runs, groups made inside others and far coordinates: the same scene its seed
    // made then. Otherwise those are drawn from a second stream and made after it.
    Scene(uint32_t seed, bool classic)
        : random(seed),
          more(seed ^ 0x9E3779B9u),
          classic(classic),
          lasting(!classic && more.OneIn(kLongOneIn)),
          speed(classic ? 60 : kUpdateSpeeds[more.Below(lasting ? kLongUpdateSpeeds : int(std::size(kUpdateSpeeds)))]),
          world(0.1f, speed)
    {
    }

    Scenes& particles() { return world.Particles(); }
    float diameter() { return 2 * world.Particles().radius; }
    // A long scene is closed: nothing in it is kinematic or driven, so once it settles it is
    // checked for staying at rest.
    int frames() const { return lasting ? kLongFrames : kFrames; }
    // A scene of four sub-steps a frame or more holds fewer particles, as a long one does, so the
    // CI's scenes take about as long whatever their update speed.
    bool Dear() const { return speed >= 240; }

    // A place for a box of this size that overlaps nothing placed yet, or false.
    bool Place(Random& from, b2Vec2 size, float top, float bottom, Box* placed)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const b2Vec2 low(from.Between(2, kRoom - 2 - size.x), from.Between(top, std::max(top, bottom - size.y)));
            const Box box{low, low + size};
            const Box margin{box.low - b2Vec2(diameter(), diameter()), box.high + b2Vec2(diameter(), diameter())};
            if (std::any_of(taken.begin(), taken.end(), [&](const Box& other) { return other.Overlaps(margin); })) continue;
            if (box.low.x < 1 || box.low.y < 1 || box.high.x > kRoom - 1 || box.high.y > kRoom - 1) continue;
            taken.push_back(box);
            *placed = box;
            return true;
        }
        return false;
    }

    // Something thrown or driven this fast, in m/s, at its farthest point.
    void Moves(float fastest) { this->fastest = std::max(this->fastest, fastest); }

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
        const bool moving = kind == 0 && random.OneIn(3) && !lasting;
        // A moving box is turned up to kMostTurn either way: its place holds it at any such turn.
        const float reach = std::sin(kMostTurn);
        const b2Vec2 room = moving ? size + b2Vec2(reach * size.y, reach * size.x) : size;
        Box box;
        if (!Place(random, room, 20, kRoom - 2, &box)) return;
        b2BodyDef definition;
        definition.type = moving ? b2_kinematicBody : b2_staticBody;
        definition.position = 0.5f * (box.low + box.high);
        if (moving) {
            definition.linearVelocity.Set(random.Between(-3, 3), random.Between(-3, 3));
            Moves(definition.linearVelocity.Length());
            driven = true;
        }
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
            hosts.push_back(body);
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

    // A paddle turning about its middle: a thin or thick box or an edge, kinematic at a steady rate,
    // or dynamic and set turning, free or on a hub. Its place holds the circle it sweeps and a
    // diameter and a half round it, so nothing still lies within its reach.
    void Paddle()
    {
        const float length = more.Between(3, 16);
        const float span = length + 3 * diameter();
        Box box;
        if (!Place(more, b2Vec2(span, span), 5, kRoom - 2, &box)) return;
        const int kind = more.Below(3);
        const int motion = std::max(more.Below(3), lasting ? 1 : 0);  // kinematic, dynamic on a hub, dynamic and free
        b2BodyDef definition;
        definition.type = motion == 0 ? b2_kinematicBody : b2_dynamicBody;
        definition.position = 0.5f * (box.low + box.high);
        definition.angle = more.Between(0, b2_pi);
        const float tip = more.Between(0, kMostTipSpeed);
        definition.angularVelocity = (more.OneIn(2) ? 1 : -1) * tip / (0.5f * length);
        Moves(tip);
        b2Body* body = world.Library().CreateBody(&definition);
        const float density = Density();
        if (kind == 2) {
            b2EdgeShape edge;
            edge.SetTwoSided(b2Vec2(-0.5f * length, 0), b2Vec2(0.5f * length, 0));
            body->CreateFixture(&edge, density);
            if (motion != 0) {
                // An edge has no mass of its own: a dynamic paddle of one turns on a small disc.
                b2CircleShape disc;
                disc.m_radius = 0.1f;
                body->CreateFixture(&disc, density);
            }
        } else {
            b2PolygonShape shape;
            shape.SetAsBox(0.5f * length, kind == 0 ? more.Between(0.05f, 0.15f) : more.Between(0.3f, 1));
            body->CreateFixture(&shape, density);
            hosts.push_back(body);
        }
        if (motion == 1) {
            b2BodyDef hubDefinition;
            hubDefinition.position = definition.position;
            b2RevoluteJointDef joint;
            joint.Initialize(world.Library().CreateBody(&hubDefinition), body, definition.position);
            world.Library().CreateJoint(&joint);
        }
        if (motion == 0) driven = true;
        static const char* const kMotions[] = {"kinematic", "dynamic hubbed", "dynamic free"};
        static const char* const kKinds[] = {"thin box", "box", "edge"};
        Made(std::string(kMotions[motion]) + " " + kKinds[kind] + " paddle of " + std::to_string(length) + " m turning at " +
             std::to_string(int(tip)) + " m/s at its tips");
    }

    // Densities from 0.05 to 50 times the particles'.
    float Density() { return std::pow(10.0f, more.Between(-1.3f, 1.7f)); }

    b2Body* DynamicBox(b2Vec2 centre, b2Vec2 half, float density)
    {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        definition.position = centre;
        b2Body* body = world.Library().CreateBody(&definition);
        b2PolygonShape shape;
        shape.SetAsBox(half.x, half.y);
        body->CreateFixture(&shape, density);
        hosts.push_back(body);
        return body;
    }

    // A dynamic box or disc alone, thrown as groups are.
    void Body()
    {
        const b2Vec2 size(more.Between(0.5f, 6), more.Between(0.5f, 6));
        Box box;
        if (!Place(more, size, 2, kRoom - 2, &box)) return;
        const float density = Density();
        const b2Vec2 centre = 0.5f * (box.low + box.high);
        b2Body* body = nullptr;
        const bool disc = more.OneIn(3);
        if (disc) {
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position = centre;
            body = world.Library().CreateBody(&definition);
            b2CircleShape shape;
            shape.m_radius = 0.5f * std::min(size.x, size.y);
            body->CreateFixture(&shape, density);
        } else {
            body = DynamicBox(centre, 0.5f * size, density);
        }
        const float speed = Throw(more);
        const float heading = more.Between(0, 2 * b2_pi);
        body->SetLinearVelocity(speed * b2Vec2(std::cos(heading), std::sin(heading)));
        body->SetAngularVelocity(more.Between(-3, 3));
        Moves(speed + std::fabs(body->GetAngularVelocity()) * 0.5f * size.Length());
        Made(std::string("dynamic ") + (disc ? "disc" : "box") + " of density " + std::to_string(density) + " at " + std::to_string(int(speed)) +
             " m/s");
    }

    // A throw's speed: fast one time in three.
    float Throw(Random& from) { return from.OneIn(3) ? from.Between(0, 400) : from.Between(0, 40); }

    // Dynamic boxes of random densities stacked on a still slab, with a layer of particles between
    // some, the top one thrown down at the rest: a press on a plate on particles on a floor.
    void Stack()
    {
        const float width = more.Between(3, lasting ? 10 : 30);
        const int levels = 1 + more.Below(4);
        std::vector<float> heights, layers;
        float height = 1;
        for (int level = 0; level < levels; ++level) {
            layers.push_back(more.OneIn(3) ? 0.0f : float(1 + more.Below(3)) * diameter());
            heights.push_back(more.Between(0.3f, 4));
            height += layers.back() + heights.back();
        }
        Box box;
        if (!Place(more, b2Vec2(width, height), 2, kRoom - 2, &box)) return;
        b2BodyDef slabDefinition;
        slabDefinition.position.Set(0.5f * (box.low.x + box.high.x), box.high.y - 0.5f);
        b2Body* slab = world.Library().CreateBody(&slabDefinition);
        b2PolygonShape slabShape;
        slabShape.SetAsBox(0.5f * width, 0.5f);
        slab->CreateFixture(&slabShape, 0);
        still.push_back({b2Vec2(box.low.x, box.high.y - 1), box.high});
        hosts.push_back(slab);
        std::string what = "stack on a slab " + std::to_string(width) + " m wide:";
        float floor = box.high.y - 1;  // y grows downward: each level lies above the last
        b2Body* top = nullptr;
        for (int level = 0; level < levels; ++level) {
            if (layers[size_t(level)] > 0) {
                static constexpr uint32_t kLayerFlags[] = {0, Scenes::Elastic, Scenes::Powder, Scenes::Viscous, Scenes::Tensile};
                const uint32_t flags = kLayerFlags[more.Below(int(std::size(kLayerFlags)))];
                b2PolygonShape shape;
                shape.SetAsBox(0.5f * width - 0.51f * diameter(), 0.5f * layers[size_t(level)] - 0.01f * diameter());
                PhysicsParticleGroupDef definition;
                definition.particleFlags = flags;
                definition.position.Set(slabDefinition.position.x, floor - 0.5f * layers[size_t(level)]);
                if (PhysicsParticleGroup* group = particles().CreateGroup(definition, shape)) groups.push_back(group);
                what += " layer of flags " + std::to_string(flags) + ",";
                floor -= layers[size_t(level)];
            }
            const float density = Density();
            const float boxWidth = more.Between(0.3f, 1) * width;
            top = DynamicBox(b2Vec2(slabDefinition.position.x, floor - 0.5f * heights[size_t(level)]),
                             b2Vec2(0.5f * boxWidth, 0.5f * heights[size_t(level)]), density);
            what += " box of density " + std::to_string(density) + ",";
            floor -= heights[size_t(level)];
        }
        const float speed = Throw(more);
        top->SetLinearVelocity(b2Vec2(0, speed));
        Moves(speed);
        Made(what + " thrown down at " + std::to_string(int(speed)) + " m/s");
    }

    void Walls()
    {
        const int columns = 4 + random.Below(30);
        const int rows = 1 + random.Below(3);
        Box box;
        if (!Place(random, b2Vec2(float(columns - 1) * diameter(), float(rows - 1) * diameter()), 20, kRoom - 2, &box)) return;
        const bool asGroup = random.OneIn(2);
        if (asGroup) {
            b2PolygonShape shape;
            const float extra = 0.45f * diameter();
            shape.SetAsBox(0.5f * (box.high.x - box.low.x) + extra, 0.5f * (box.high.y - box.low.y) + extra);
            PhysicsParticleGroupDef definition;
            definition.particleFlags = Scenes::Wall;
            definition.position = 0.5f * (box.low + box.high);
            PhysicsParticleGroup* group = particles().CreateGroup(definition, shape);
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
        if (random.OneIn(2) || lasting) {
            const float spacing = 1.45f * diameter();
            Box box;
            if (!Place(random, b2Vec2(float(count - 1) * spacing, 0), 20, kRoom - 2, &box)) return;
            const int32_t first = particles().Count();
            for (int k = 0; k < count; ++k)
                particles().Create(Scenes::Wall | Scenes::Barrier, box.low + b2Vec2(spacing * float(k), 0), b2Vec2(0, 0), {}, 0);
            barriers.push_back({first, particles().Count(), nullptr, b2Vec2(0, 0)});
            still.push_back(box);
            Made("still barrier line");
            return;
        }
        Box box;
        if (!Place(random, b2Vec2(float(count) * diameter(), diameter()), 20, kRoom - 2, &box)) return;
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * float(count) * diameter() - 0.01f * diameter(), 0.49f * diameter());
        PhysicsParticleGroupDef definition;
        definition.particleFlags = Scenes::Barrier;
        definition.groupFlags = Scenes::RigidGroup;
        definition.position = 0.5f * (box.low + box.high);
        PhysicsParticleGroup* group = particles().CreateGroup(definition, shape);
        if (group == nullptr) return;
        groups.push_back(group);
        Made("driven barrier row");
        const b2Vec2 velocity(random.Between(-8, 8), random.Between(-8, 8));
        barriers.push_back({group->first, group->last, group, velocity});
        Moves(velocity.Length());
        driven = true;
    }

    // Where a group made inside something is centred: on a particle of a group that is not a wall,
    // or in a box fixture.
    bool Inside(b2Vec2* centre, std::string* where)
    {
        std::vector<const PhysicsParticleGroup*> held;
        for (const PhysicsParticleGroup* group : groups)
            if (group->last > group->first && !(particles().flags[size_t(group->first)] & (Scenes::Wall | Scenes::Barrier))) held.push_back(group);
        const size_t choices = held.size() + hosts.size();
        if (choices == 0) return false;
        const size_t pick = size_t(more.Below(int(choices)));
        if (pick < held.size()) {
            const PhysicsParticleGroup& group = *held[pick];
            *centre = particles().positions[size_t(group.first + more.Below(group.last - group.first))];
            *where = "inside a group";
            return true;
        }
        const b2Body* body = hosts[pick - held.size()];
        *centre = body->GetWorldCenter();
        *where = body->GetType() == b2_staticBody ? "inside a still box" : body->GetType() == b2_kinematicBody ? "inside a kinematic box" : "inside a dynamic box";
        return true;
    }

    void Group()
    {
        static constexpr uint32_t kFlags[] = {0, Scenes::Elastic, 0, Scenes::Spring, Scenes::Viscous, Scenes::Powder, Scenes::Tensile,
                                              Scenes::ColourMixing, Scenes::Reactive, Scenes::Repulsive, Scenes::StaticPressure};
        const int pick = random.Below(int(std::size(kFlags)));
        uint32_t flags = kFlags[pick];
        if (random.OneIn(3)) flags |= kFlags[random.Below(int(std::size(kFlags)))];
        const uint32_t groupFlags = pick == 2 ? Scenes::RigidGroup : random.OneIn(6) ? Scenes::SolidGroup : 0;
        const int most = lasting ? 6 : Dear() ? 8 : 14;
        const int columns = 1 + random.Below(most), rows = 1 + random.Below(most);
        Box box;
        if (!Place(random, diameter() * b2Vec2(float(columns), float(rows)), 2, kRoom - 2, &box)) return;
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * diameter() * float(columns) - 0.01f * diameter(), 0.5f * diameter() * float(rows) - 0.01f * diameter());
        PhysicsParticleGroupDef definition;
        definition.particleFlags = flags;
        definition.groupFlags = groupFlags;
        definition.position = 0.5f * (box.low + box.high);
        definition.angle = random.Between(-0.3f, 0.3f);
        const float speed = Throw(random);
        const float heading = random.Between(0, 2 * b2_pi);
        definition.linearVelocity.Set(speed * std::cos(heading), speed * std::sin(heading));
        definition.angularVelocity = random.Between(-3, 3);
        definition.colour = {uint8_t(random.Below(256)), uint8_t(random.Below(256)), uint8_t(random.Below(256)), 255};
        if (PhysicsParticleGroup* group = particles().CreateGroup(definition, shape)) {
            groups.push_back(group);
            Moves(speed + std::fabs(definition.angularVelocity) * 0.5f * diameter() * std::hypot(float(columns), float(rows)));
            Made("group of flags " + std::to_string(flags) + (groupFlags != 0 ? ", group flags " + std::to_string(groupFlags) : "") + ", " +
                 std::to_string(columns) + " x " + std::to_string(rows) + " at " + std::to_string(int(speed)) + " m/s");
        }
    }

    // A small group at rest made inside another group or a box fixture.
    void InsideGroup()
    {
        static constexpr uint32_t kFlags[] = {0, Scenes::Elastic, Scenes::Viscous, Scenes::Powder, Scenes::Tensile, Scenes::Spring};
        const uint32_t flags = kFlags[more.Below(int(std::size(kFlags)))];
        const uint32_t groupFlags = more.OneIn(3) ? Scenes::RigidGroup : 0;
        const int columns = 1 + more.Below(5), rows = 1 + more.Below(5);
        b2Vec2 centre(0, 0);
        std::string where;
        if (!Inside(&centre, &where)) return;
        b2PolygonShape shape;
        shape.SetAsBox(0.5f * diameter() * float(columns) - 0.01f * diameter(), 0.5f * diameter() * float(rows) - 0.01f * diameter());
        PhysicsParticleGroupDef definition;
        definition.particleFlags = flags;
        definition.groupFlags = groupFlags;
        definition.position = centre;
        definition.angle = more.Between(-0.3f, 0.3f);
        if (PhysicsParticleGroup* group = particles().CreateGroup(definition, shape)) {
            groups.push_back(group);
            Made("group of flags " + std::to_string(flags) + (groupFlags != 0 ? ", group flags " + std::to_string(groupFlags) : "") + ", " +
                 std::to_string(columns) + " x " + std::to_string(rows) + " " + where);
        }
    }

    // Particles made on one point, as a script emitting at one spot makes them.
    void Heap()
    {
        Box box;
        if (!Place(random, b2Vec2(diameter(), diameter()), 2, kRoom - 2, &box)) return;
        // A heap stays where it lies when its particles are wall particles, and the neighbour search
        // of a heap is dear: a long scene's is small.
        const int count = (lasting ? 10 : 50) + random.Below(lasting ? 40 : Dear() ? 400 : 1500);
        static constexpr uint32_t kFlags[] = {0, Scenes::Viscous, Scenes::Powder, Scenes::Wall, Scenes::Wall | Scenes::Barrier, Scenes::Barrier};
        const uint32_t flags = kFlags[random.Below(int(std::size(kFlags)))];
        for (int k = 0; k < count; ++k) particles().Create(flags, box.low, b2Vec2(0, 0), {}, 0);
        Made("heap of " + std::to_string(count) + " of flags " + std::to_string(flags) + " on one point");
    }

    // A coordinate far out: just past the room, at the edge of the cells the neighbour search
    // numbers (2^31 diameters from the origin) or past it, or as far as a float goes.
    float Far()
    {
        const float edge = 2147483648.0f * diameter();
        const float kFar[] = {kRoom + more.Between(1, 100), more.Between(1e3f, 1e6f), edge, edge * more.Between(1, 2), 1e25f, 1e30f, 3e38f};
        return (more.OneIn(2) ? 1 : -1) * kFar[more.Below(int(std::size(kFar)))];
    }

    // Particles made far out: one alone, a small group, or one joined into a rigid group that rests
    // in the room (the join keeps both ranges whole, the far one made next after the rigid one).
    void FarOut()
    {
        b2Vec2 at(Far(), Far());
        if (more.OneIn(2)) at.y = more.Between(2, kRoom - 2);
        const int kind = more.Below(3);
        if (kind == 0) {
            particles().Create(0, at, b2Vec2(more.Between(-5, 5), more.Between(-5, 5)), {}, 0);
            Made("particle at " + std::to_string(at.x) + ", " + std::to_string(at.y));
            return;
        }
        b2PolygonShape shape;
        PhysicsParticleGroupDef definition;
        if (kind == 1) {
            shape.SetAsBox(diameter(), diameter());
            definition.groupFlags = more.OneIn(2) ? Scenes::RigidGroup : 0;
            definition.position = at;
            if (PhysicsParticleGroup* group = particles().CreateGroup(definition, shape)) groups.push_back(group);
            Made("group at " + std::to_string(at.x) + ", " + std::to_string(at.y));
            return;
        }
        const int side = 1 + more.Below(7);
        Box box;
        if (!Place(more, diameter() * b2Vec2(float(side), float(side)), 2, kRoom - 2, &box)) return;
        shape.SetAsBox(0.5f * diameter() * float(side) - 0.01f * diameter(), 0.5f * diameter() * float(side) - 0.01f * diameter());
        definition.groupFlags = Scenes::RigidGroup;
        definition.position = 0.5f * (box.low + box.high);
        PhysicsParticleGroup* rigid = particles().CreateGroup(definition, shape);
        b2CircleShape dot;
        dot.m_radius = 0.1f * diameter();
        definition.position = at;
        PhysicsParticleGroup* far = particles().CreateGroup(definition, dot);
        if (rigid == nullptr || far == nullptr) return;
        particles().JoinGroups(rigid, far);
        groups.push_back(rigid);
        Made("rigid group " + std::to_string(side) + " x " + std::to_string(side) + " joined with a member at " + std::to_string(at.x) + ", " +
             std::to_string(at.y));
    }

    void Build()
    {
        world.SetGravity(0, random.OneIn(5) ? 0 : 10);
        particles().radius = random.Between(0.15f, 0.6f);
        Room();
        for (int k = random.Below(5); k > 0; --k) Fixture();
        for (int k = random.Below(3); k > 0; --k) Walls();
        for (int k = random.Below(3); k > 0; --k) Barrier();
        for (int k = 1 + random.Below(lasting ? 2 : 6); k > 0; --k) Group();
        if (random.OneIn(3)) Heap();
        if (classic) return;
        for (int k = more.Below(3); k > 0; --k) Paddle();
        for (int k = more.Below(3); k > 0; --k) Body();
        if (more.OneIn(3)) Stack();
        for (int k = more.Below(3); k > 0; --k) InsideGroup();
        if (more.OneIn(4)) FarOut();
    }

    void Made(const std::string& thing) { made += (made.empty() ? "" : "; ") + thing; }

    // Driven barrier rows keep their speed; a moving box stops short of the room's edges and of
    // the still fixtures, wall blocks and barrier lines (their particles' centres), a diameter and a
    // half away: a kinematic box closing on something still crushes whatever lies between, which
    // no solver can keep out of both. Paddles turn on.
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

    Random random;
    Random more;
    bool classic;
    bool lasting;  // runs kLongFrames
    int32_t speed;
    CPhysicsWorld world;
    std::vector<Box> taken;
    std::vector<WallBlock> walls;
    std::vector<BarrierLine> barriers;
    std::vector<PhysicsParticleGroup*> groups;
    std::vector<b2Body*> movers;  // the moving boxes
    std::vector<b2Body*> hosts;   // bodies of one box fixture that groups may be made inside
    std::vector<Box> still;       // where the still fixtures, wall blocks and barrier lines lie
    float fastest = 0;            // the fastest thing thrown or driven, m/s
    bool driven = false;          // something kinematic or a driven barrier row
    std::string made;  // what the scene holds, for its findings
};

struct Finding {
    int frame = -1;
    std::string what;
};

// Checks a scene frame by frame and keeps the first failure of each invariant.
class Checker {
public:
    explicit Checker(Scene& scene) : scene(scene), system(scene.particles())
    {
        // What is made inside a fixture, a wall block or a rigid group inside another is checked from
        // when it is out.
        Remember();
        made = true;
        inFixture.assign(size_t(system.Count()), 0);
        inWall.assign(size_t(system.Count()), 0);
        Fixtures();
        WallRows();
        RigidOverlaps();
        made = false;
        float mass = system.ParticleMass() * float(system.Count());
        for (b2Body* body = scene.world.Library().GetBodyList(); body != nullptr; body = body->GetNext()) mass += body->GetMass();
        masses = mass / system.ParticleMass();
    }

    void Frame(int frame)
    {
        this->frame = frame;
        Finite();
        Fixtures();
        WallRows();
        Barriers();
        RigidOverlaps();
        Speeds();
        Impulses();
        Energy();
        Remember();
    }

    void Fail(Invariant invariant, const std::string& what)
    {
        if (findings[invariant].frame < 0) findings[invariant] = {frame, what};
    }

    // Whether the scene is closed and has settled (Energy).
    bool Settled() const { return settled; }

    bool Broken() const
    {
        return std::any_of(findings.begin(), findings.end(), [](const Finding& finding) { return finding.frame >= 0; });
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
        std::vector<uint8_t> deep(size_t(system.Count()), 0);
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
                        if (depth > kFixtureTolerance * radius) {
                            deep[size_t(i)] = 1;
                            if (!inFixture[size_t(i)] && !made)
                                Fail(InFixture, Describe(i) + " " + std::to_string(depth / radius) + " radii deep in " + Describe(*fixture));
                        }
                        if (!still || i >= int32_t(before.size()) || inFixture[size_t(i)]) continue;
                        b2RayCastInput ray{before[size_t(i)], p, 1};
                        b2RayCastOutput hit;
                        if ((p - before[size_t(i)]).LengthSquared() > 0 && shape.RayCast(&hit, ray, body->GetTransform(), child) &&
                            !MayGoRound(shape, child, body->GetTransform(), before[size_t(i)], p, hit.fraction))
                            Fail(ThroughFixture, Describe(i) + " through " + Describe(*fixture));
                    }
                }
            }
        }
        // A particle made inside a fixture is checked from the frame it is out of every one; a rigid
        // group moves as one, so all its members are while any is in.
        for (const PhysicsParticleGroup* group : scene.groups) {
            if (!(group->groupFlags & Scenes::RigidGroup)) continue;
            const auto first = deep.begin() + group->first, last = deep.begin() + group->last;
            if (std::find(first, last, 1) != last) std::fill(first, last, 1);
        }
        for (size_t i = 0; i < inFixture.size(); ++i) inFixture[i] = made ? deep[i] : inFixture[i] && deep[i];
    }

    // Whether a particle that went from `from` to `to` over a frame of several sub-steps may have
    // gone round the end of the child shape rather than through it: the straight line between its
    // places crosses the shape no farther from a corner than the particle moved. A frame of one
    // sub-step moves it along that line.
    bool MayGoRound(const b2Shape& shape, int32_t child, const b2Transform& transform, b2Vec2 from, b2Vec2 to, float fraction) const
    {
        if (scene.speed <= 60) return false;
        std::vector<b2Vec2> corners;
        if (shape.GetType() == b2Shape::e_polygon) {
            const auto& polygon = static_cast<const b2PolygonShape&>(shape);
            corners.assign(polygon.m_vertices, polygon.m_vertices + polygon.m_count);
        } else if (shape.GetType() == b2Shape::e_edge || shape.GetType() == b2Shape::e_chain) {
            b2EdgeShape edge;
            if (shape.GetType() == b2Shape::e_chain) {
                static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
            } else {
                edge = static_cast<const b2EdgeShape&>(shape);
            }
            corners = {edge.m_vertex1, edge.m_vertex2};
        }
        const b2Vec2 crossing = from + fraction * (to - from);
        const float moved = (to - from).Length();
        return std::any_of(corners.begin(), corners.end(), [&](b2Vec2 corner) { return (b2Mul(transform, corner) - crossing).Length() <= moved; });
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
        static const char* const kTypes[] = {"a still ", "a kinematic ", "a dynamic "};
        return std::string(kTypes[fixture.GetBody()->GetType()]) + kShapes[fixture.GetShape()->GetType()];
    }

    const PhysicsParticleGroup* GroupAt(int32_t i) const
    {
        for (const PhysicsParticleGroup* group : scene.groups)
            if (i >= group->first && i < group->last) return group;
        return nullptr;
    }

    // A particle crosses a block of wall particles when its centre comes inside the block's rows,
    // or passes from one side of them to the other, away from the block's ends. One made inside a
    // block (a group made inside another next to it), its centre past an outer row's line where
    // the rows round it hold it in, is checked from the frame it is out of every one; a rigid group
    // moves as one, so all its members are while any is in, or while it lies across a block, its
    // members on both sides (made so, it leaves only through the rows).
    void WallRows()
    {
        const float diameter = 2 * system.radius;
        std::vector<uint8_t> within(size_t(system.Count()), 0);
        for (const WallBlock& block : scene.walls) {
            const float left = block.corner.x + 0.5f * diameter, right = block.corner.x + float(block.columns - 1) * diameter - 0.5f * diameter;
            const float top = block.corner.y, bottom = block.corner.y + float(block.rows - 1) * diameter;
            std::vector<uint8_t> side(size_t(system.Count()), 0);
            for (int32_t i = 0; i < system.Count() && i < int32_t(before.size()); ++i) {
                if (!Free(i)) continue;
                const b2Vec2 p = system.positions[size_t(i)], was = before[size_t(i)];
                const bool inRows = block.rows > 1 && p.y > top + 0.25f * diameter && p.y < bottom - 0.25f * diameter;
                if (p.x > left && p.x < right) {
                    if (block.rows > 1 && p.y > top && p.y < bottom) within[size_t(i)] = 1;
                    side[size_t(i)] = p.y < top ? 1 : p.y > bottom ? 2 : 0;
                }
                if (made || inWall[size_t(i)] || p.x <= left || p.x >= right || was.x <= left || was.x >= right) continue;
                const bool crossed = (was.y < top && p.y > bottom) || (was.y > bottom && p.y < top);
                if (inRows || crossed) Fail(ThroughWall, "particle " + std::to_string(i) + (inRows ? " inside" : " crossed"));
            }
            RigidAcross(side, within);
        }
        for (size_t i = 0; i < inWall.size(); ++i) inWall[i] = made ? within[i] : inWall[i] && within[i];
    }

    // Marks `within` every member of a rigid group that has one within a wall block or members on
    // both of its sides (`side`: 1 before its rows, 2 past them, 0 neither or beyond its ends).
    void RigidAcross(const std::vector<uint8_t>& side, std::vector<uint8_t>& within) const
    {
        for (const PhysicsParticleGroup* group : scene.groups) {
            if (!(group->groupFlags & Scenes::RigidGroup) || group->last > int32_t(side.size())) continue;
            const auto first = size_t(group->first), last = size_t(group->last);
            const bool before = std::find(side.begin() + first, side.begin() + last, 1) != side.begin() + last;
            const bool past = std::find(side.begin() + first, side.begin() + last, 2) != side.begin() + last;
            const bool in = std::find(within.begin() + first, within.begin() + last, 1) != within.begin() + last;
            if ((before && past) || in) std::fill(within.begin() + first, within.begin() + last, 1);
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
                if (now[i] != 0 && sides[k][i] != 0 && now[i] != sides[k][i] && Free(int32_t(i)) &&
                    !MayGoRound(scene.barriers[k], int32_t(i)))
                    Fail(ThroughBarrier, "particle " + std::to_string(i) + " across line " + std::to_string(k));
        }
    }

    // Whether a particle that came to a line's other side over a frame of several sub-steps may
    // have gone round one of the line's ends, or the line's end round it: seen from the line (which
    // may have moved and turned), the straight way between its two places crosses the line no
    // farther from an end than that way is long. A frame of one sub-step is met by the holds as it goes.
    bool MayGoRound(const BarrierLine& line, int32_t i) const
    {
        if (scene.speed <= 60) return false;
        // The particle's place along the line from its first end, and across it.
        const auto seen = [&](const std::vector<b2Vec2>& at) {
            const b2Vec2 first = at[size_t(line.first)];
            b2Vec2 along = at[size_t(line.last - 1)] - first;
            along.Normalize();
            const b2Vec2 offset = at[size_t(i)] - first;
            return b2Vec2(b2Dot(offset, along), b2Cross(along, offset));
        };
        const b2Vec2 was = seen(before), now = seen(system.positions);
        const float length = (system.positions[size_t(line.last - 1)] - system.positions[size_t(line.first)]).Length();
        const float crossing = was.x + (now.x - was.x) * was.y / (was.y - now.y);
        const float moved = (now - was).Length();
        return crossing <= moved || length - crossing <= moved;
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
                float deepest = 0;
                for (int32_t i = rigid[a]->first; i < rigid[a]->last; ++i) {
                    const b2Vec2 p = system.positions[size_t(i)];
                    for (int32_t j = rigid[b]->first; j < rigid[b]->last; ++j) {
                        const b2Vec2 q = system.positions[size_t(j)];
                        if (std::fabs(p.x - q.x) >= diameter || std::fabs(p.y - q.y) >= diameter) continue;
                        deepest = std::max(deepest, 1 - (p - q).Length() / diameter);
                    }
                }
                // Groups made inside one another are checked from the frame they are apart.
                const auto pair = std::make_pair(rigid[a], rigid[b]);
                const auto madeInside = std::find(inside.begin(), inside.end(), pair);
                if (deepest <= kRigidDepth) {
                    if (madeInside != inside.end()) inside.erase(madeInside);
                } else if (made) {
                    inside.push_back(pair);
                } else if (madeInside == inside.end()) {
                    Fail(RigidOverlap, std::to_string(deepest) + " diameters");
                }
            }
        }
    }

    // The speed bound at this frame, m/s.
    float SpeedBound() const
    {
        const float seconds = float(frame + 1) / 60;
        return kSpeedFactor * (scene.fastest + scene.world.Library().GetGravity().Length() * seconds) +
               kOverlapPush * 2 * system.radius * float(scene.speed);
    }

    void Speeds()
    {
        const float bound = SpeedBound();
        for (int32_t i = 0; i < system.Count(); ++i) {
            const float speed = system.velocities[size_t(i)].Length();
            if (speed > bound) return Fail(TooFast, Describe(i) + " at " + std::to_string(speed) + " m/s, the bound " + std::to_string(bound));
        }
    }

    void Impulses()
    {
        const float bound = masses * SpeedBound();
        const float kept = system.MostKeptImpulse();
        if (kept > bound) Fail(ImpulseKept, std::to_string(kept) + ", the bound " + std::to_string(bound));
    }

    // The kinetic energy and mass of the particles and dynamic bodies in the room, and what they
    // have gained by coming down since the scene settled (gravity's work on them: a particle that
    // slid on slowly, frictionless, and fell off a ledge gains its fall's speed, and no solver's
    // energy).
    void Energy()
    {
        if (scene.driven) return;
        const auto inRoom = [](b2Vec2 p) { return p.x >= 0 && p.x <= kRoom && p.y >= 0 && p.y <= kRoom; };
        double energy = 0, mass = 0, height = 0;
        const double particleMass = system.ParticleMass();
        const b2Vec2 gravity = scene.world.Library().GetGravity();
        const auto raised = [&](double m, b2Vec2 p, float scale) { return -m * scale * (double(gravity.x) * p.x + double(gravity.y) * p.y); };
        for (int32_t i = 0; i < system.Count(); ++i) {
            if (system.Lost(i) || !inRoom(system.positions[size_t(i)])) continue;
            energy += 0.5 * particleMass * system.velocities[size_t(i)].LengthSquared();
            mass += particleMass;
            if (!(system.flags[size_t(i)] & Scenes::Wall)) height += raised(particleMass, system.positions[size_t(i)], system.gravityScale);
        }
        for (const b2Body* body = scene.world.Library().GetBodyList(); body != nullptr; body = body->GetNext()) {
            if (body->GetType() != b2_dynamicBody || !inRoom(body->GetWorldCenter())) continue;
            energy += 0.5 * body->GetMass() * body->GetLinearVelocity().LengthSquared() +
                      0.5 * body->GetInertia() * body->GetAngularVelocity() * body->GetAngularVelocity();
            mass += body->GetMass();
            height += raised(body->GetMass(), body->GetWorldCenter(), body->GetGravityScale());
        }
        const double settledSpeed = kSettledSpeed * 2 * system.radius;
        const double settledEnergy = 0.5 * mass * settledSpeed * settledSpeed;
        // A scene has settled once it has kept below the settled speed for a whole second.
        if (!settled) {
            quiet = energy <= settledEnergy ? quiet + 1 : 0;
            settled = quiet >= 60;
            settledAt = frame;
            settledHeight = height;
            return;
        }
        const double fallen = std::max(0.0, settledHeight - height);
        if (energy - fallen > kEnergyRise * settledEnergy)
            Fail(EnergyRose, std::to_string(energy / settledEnergy) + " times the settled energy, " + std::to_string(fallen / settledEnergy) +
                                 " of it from coming down (settled at frame " + std::to_string(settledAt) + ")");
    }

    Scene& scene;
    const Scenes& system;
    int frame = -1;
    std::vector<b2Vec2> before;
    std::vector<std::vector<int>> sides;
    bool made = false;                // checking the scene as made, before its first frame
    std::vector<uint8_t> inFixture;   // made inside a fixture and not yet out
    std::vector<uint8_t> inWall;      // made inside a wall block and not yet out
    std::vector<std::pair<const PhysicsParticleGroup*, const PhysicsParticleGroup*>> inside;  // rigid groups made inside one another
    float masses = 0;                 // the scene's particles and dynamic bodies, in particle masses
    int quiet = 0;  // frames in a row below the settled speed
    bool settled = false;
    int settledAt = -1;
    double settledHeight = 0;  // the potential energy in gravity's field when the scene settled
};

struct Outcome {
    std::array<Finding, kInvariants> findings;
    int particles = 0;
    int frames = 0;
    bool settled = false;
    std::string scene;
};

Outcome RunScene(uint32_t seed, bool classic)
{
    Scene scene(seed, classic);
    scene.Build();
    Outcome outcome;
    outcome.particles = scene.particles().Count();
    outcome.frames = scene.frames();
    outcome.scene = std::to_string(outcome.particles) + " particles of radius " + std::to_string(scene.particles().radius) + ", update speed " +
                    std::to_string(scene.speed) + ", " + std::to_string(scene.frames()) + " frames" +
                    (scene.world.Library().GetGravity().y == 0 ? ", no gravity: " : ": ") + scene.made;
    ResetPeakMemory();
    const double resident = StatusBytes("VmRSS:");
    Checker checker(scene);
    for (int frame = 0; frame < scene.frames(); ++frame) {
        scene.Drive();
        scene.world.Simulate(60);
        // The runner takes the frame's contact records after its step, as here.
        while (scene.world.PopContact() != nullptr) {
        }
        checker.Frame(frame);
        // What follows a broken invariant follows from it, and a scene that blew up runs slowly.
        if (checker.Broken()) break;
    }
    const double grown = StatusBytes("VmHWM:") - resident;
    if (grown > kMemoryBound) checker.Fail(Memory, std::to_string(grown / 1e6) + " MB");
    outcome.findings = checker.findings;
    outcome.settled = checker.Settled();
    return outcome;
}

// Runs the seeds (the classic scenes of `classic`) and fails on every broken invariant, with a
// count per invariant.
void RunScenes(const std::vector<uint32_t>& seeds, const std::vector<uint32_t>& classic = {})
{
    const size_t count = seeds.size() + classic.size();
    std::array<int, kInvariants> broken{};
    int lasting = 0, settled = 0;
    // The slowest scene, for the record (nothing is timed against a bound).
    double slowest = 0;
    uint32_t slowestSeed = 0;
    for (size_t k = 0; k < count; ++k) {
        const bool isClassic = k >= seeds.size();
        const uint32_t seed = isClassic ? classic[k - seeds.size()] : seeds[k];
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = RunScene(seed, isClassic);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > slowest) slowest = seconds, slowestSeed = seed;
        lasting += outcome.frames == kLongFrames;
        settled += outcome.settled;
        for (int invariant = 0; invariant < kInvariants; ++invariant) {
            const Finding& finding = outcome.findings[size_t(invariant)];
            if (finding.frame < 0) continue;
            ++broken[size_t(invariant)];
            ADD_FAILURE() << (isClassic ? "classic seed " : "seed ") << seed << " (" << outcome.scene << "): " << kInvariantNames[invariant]
                          << " at frame " << finding.frame << ", " << finding.what;
        }
    }
    std::printf("%zu scenes, %d of them of %d frames, %d closed ones settled; the slowest, seed %u, took %.1f s\n", count, lasting,
                kLongFrames, settled, slowestSeed, slowest);
    for (int k = 0; k < kInvariants; ++k)
        std::printf("%s: %d of %zu scenes\n", kInvariantNames[k], broken[size_t(k)], count);
}

std::vector<uint32_t> SeedsFrom(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> seeds(count);
    std::iota(seeds.begin(), seeds.end(), first);
    return seeds;
}

bool IsOpen(uint32_t seed) { return std::find(std::begin(kOpenSeeds), std::end(kOpenSeeds), seed) != std::end(kOpenSeeds); }

TEST(ParticleScenes, Generated)
{
    std::vector<uint32_t> seeds = SeedsFrom(1, kCiScenes);
    std::erase_if(seeds, IsOpen);
    RunScenes(seeds);
}

TEST(ParticleScenes, OnceBroken)
{
    RunScenes(std::vector<uint32_t>(std::begin(kLongRunFullSeeds), std::end(kLongRunFullSeeds)),
              std::vector<uint32_t>(std::begin(kLongRunSeeds), std::end(kLongRunSeeds)));
}

TEST(ParticleScenes, DISABLED_OpenFaults) { RunScenes(std::vector<uint32_t>(std::begin(kOpenSeeds), std::end(kOpenSeeds))); }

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
