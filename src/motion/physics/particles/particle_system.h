// The particles of a physics world: liquid-like particles that the world steps after each of
// the library's sub-steps, with groups that hold contiguous index ranges. Particles are addressed
// by index in creation order; removing particles keeps the order, so later indices shift down and
// group ranges (and the spring pairs made with a group) follow.
//
// The solver, one step of dt after each library sub-step: gravity x gravity scale into the
// velocities; every push that undoes an overlap or a stretch is sized by the whole sub-step, a
// short last one of a frame pushing by its share of it, so a step however short adds no more
// speed than its length's share of a whole one's; each particle's nearest neighbours within a diameter, a bounded number of them
// (particle_neighbours.h); per close pair a pressure
// push growing as they approach and the approaching normal velocity damped by the damping (1: all
// of it), shared by inverse mass (a wall particle's is 0), and the pair behaviours of their flags
// (particle_behaviours.cpp); springs and elastic shapes pull toward the shape made with the group;
// fixtures near each particle (the library's box query over its swept box, widened by how far a
// turning body's arc bulges) carry it to their side when their own last step passed over it (a
// rigid group as a whole, before the solve; a dynamic body with no room to carry it steps back to
// it), let
// it close in only as far as touching by the step's end (a turning body's point coming on no
// faster than the body's reach from its centre lets it), and push penetrating particles out along
// the shortest way, a dynamic body taking the push through the contact solve
// (particle_contacts.cpp) and moving off a particle held against something else within the step; each rigid group becomes one
// body with one rigid motion, and its contacts with fixtures, wall particles and other groups'
// particles, with those of free particles against wall particles, rigid groups and fixtures, are
// solved together on the bodies (a free particle that a wall particle, a rigid group or a dynamic
// body meets is a body of one, the dynamic body one of the solve's bodies with its contacts,
// hinges and welds with the library's other bodies, and a last pass from what holds the bodies
// up, in which the free particles it presses meet each other too), each contact starting from
// the impulse it settled on last step to carry what presses on it
// (sweeps from those that raise the energy of a solve nothing drives going again from none; a free
// particle's push out of an overlap is solved after, and not kept); barrier lines, moving
// from where they begin the step
// to where they end it, stop particles of other groups whose path over the step would cross them
// (a rigid group as one body), each path and line taken from where it began the step, before a
// fixture carried it; free particles whose velocity the solve or a barrier line changed
// meet the fixtures again, and where a moving fixture turned a rigid group's motion, the solve goes
// once more, only pushing further, and what it changed meets the fixtures again; where those or
// that stop changed a velocity, the free particles meet the lines once more; a rigid group
// following a dynamic body that draws away from it holds its move back short of where the body
// stands until the library's next step; positions move by dt x velocity (wall particles stay), rigid groups are
// put back on their shape and out of any fixture they entered; a free particle a dynamic body's
// move brought inside it ends ahead of the body, or the body stepped back to it; zombies are removed; an emptied
// group without the can-be-empty flag is destroyed. A particle's mass is
// density x diameter squared. A particle whose position or velocity is not finite is lost: it
// keeps moving by itself but meets nothing and no group takes it into its motion. Every stage
// visits particles and pairs in a fixed order, so a run repeats exactly. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct PhysicsParticleColour {
    uint8_t r, g, b, a;
};

struct PhysicsParticleGroup {
    int32_t first = 0;  // [first, last) in the particle arrays
    int32_t last = 0;
    uint32_t groupFlags = 0;
    // As made; a rigid group's follow its particles' rigid motion.
    b2Vec2 position{0, 0};
    float angle = 0;
    float strength = 1;
    int32_t userData = 0;
    // The position and angle when the rest shape (the particles' rest positions) was taken.
    b2Vec2 restOrigin{0, 0};
    float restAngle = 0;
    // Emptied without the can-be-empty flag: it holds no particles and takes part in nothing; the
    // record lives on until the world's slot lets it go.
    bool destroyed = false;
};

struct PhysicsParticleGroupDef {
    uint32_t particleFlags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    PhysicsParticleColour colour{0, 0, 0, 0};
    float strength = 1;
    int32_t userData = 0;
};

// Two particles of one group held at the distance they were made at.
struct PhysicsParticleSpring {
    int32_t a, b;
    float length;
};

class PhysicsParticleSystem {
public:
    // Particle flags.
    static constexpr uint32_t Zombie = 2;
    static constexpr uint32_t Wall = 4;
    static constexpr uint32_t Spring = 8;
    static constexpr uint32_t Elastic = 16;
    static constexpr uint32_t Viscous = 32;
    static constexpr uint32_t Powder = 64;
    static constexpr uint32_t Tensile = 128;
    static constexpr uint32_t ColourMixing = 256;
    static constexpr uint32_t Barrier = 1024;
    static constexpr uint32_t StaticPressure = 2048;
    static constexpr uint32_t Reactive = 4096;
    static constexpr uint32_t Repulsive = 8192;
    // Group flags.
    static constexpr uint32_t SolidGroup = 1;
    static constexpr uint32_t RigidGroup = 2;
    static constexpr uint32_t CanBeEmptyGroup = 4;

    // The most neighbours a particle keeps in a step's pair lists, nearest first: as many as the
    // particles of a deep water pile have within a diameter (15 to 25), more than a group's grid
    // has within one and a half (8).
    static constexpr int32_t kMostNeighbours = 24;

    // Wall particles, or a rigid group's members, heaped closer than this share of a diameter meet
    // other particles as one.
    static constexpr float kHeapCell = 0.05f;
    // Barrier particles of one group heaped closer than this share of a diameter make lines as
    // one: a group's grid, or a row, lies a diameter apart or more.
    static constexpr float kBarrierHeapCell = 0.5f;

    // The most particles a system holds when no maximum count is set, and the most any maximum
    // count allows: a system this full, with its step's neighbour lists, fits a 4 GB machine.
    static constexpr int32_t kMostParticles = 4'000'000;

    // The index of the new particle, or -1 when the system is full (see Room).
    int32_t Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour, int32_t userData);
    int32_t Count() const { return int32_t(flags.size()); }

    // Particles inside the shape placed by the transform become zombies.
    void DestroyInShape(const b2Shape& shape, const b2Transform& transform);

    // How many more particles the system takes: up to its maximum count when one is set, and
    // never past kMostParticles.
    int64_t Room() const;
    // A group of particles filling the shape on a grid one diameter apart, placed at the
    // definition's position and angle and moving with its velocities; null, with nothing made,
    // when no particle fits or they would not (see GroupSize).
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& definition, const b2Shape& shape);
    // How many particles a group of the (convex) shape would hold, or -1 when its grid cannot be
    // laid (a radius that is not finite and above 0, or a spacing the shape's coordinates cannot
    // tell apart) or it would hold more than Room(). Costs one ray pair per grid row, not per point.
    int64_t GroupSize(const b2Shape& shape) const;
    // The second group's particles join the first's range; the second record is freed. Refused,
    // with nothing changed, when the joined group would keep a shape (a rigid group, or one with
    // elastic particles) that its particles lie too far apart to keep (ShapeHeld).
    bool JoinGroups(PhysicsParticleGroup* keep, PhysicsParticleGroup* merged);
    // Turning the rigid flag on makes the group's present shape the one it keeps; refused, with
    // nothing changed, for a group whose particles lie too far apart to keep it (ShapeHeld).
    bool SetGroupFlags(PhysicsParticleGroup& group, uint32_t groupFlags);
    // The group's particles become zombies and its record is freed.
    void DestroyGroup(PhysicsParticleGroup* group);
    // Frees every group record, for the world's teardown.
    void Clear();

    float ParticleMass() const { return density * 4 * radius * radius; }
    float GroupMass(const PhysicsParticleGroup& group) const { return ParticleMass() * float(group.last - group.first); }
    b2Vec2 GroupCentre(const PhysicsParticleGroup& group) const;
    b2Vec2 GroupVelocity(const PhysicsParticleGroup& group) const;
    float GroupInertia(const PhysicsParticleGroup& group) const;
    float GroupAngularVelocity(const PhysicsParticleGroup& group) const;

    // One step of dt, of a whole sub-step of `whole` (0: dt is a whole one), which sizes the pushes.
    void Step(b2World& world, float dt, float whole = 0);
    // Where a body stood when the library's step began, its centre and angle.
    struct StepStart {
        b2Vec2 centre;
        float angle;
    };
    // Takes where the world's dynamic bodies that no joint holds stand, before the library's step
    // that the next Step follows: such a body's fixtures meet particles along the way the library
    // moved it, which its velocity after the step does not tell where the library stopped it
    // within the step (a fast box meeting a still fixture). Other bodies, and every body in a step
    // not preceded by this, are followed back along their velocities, a hinged body's turn and
    // not its joint's corrections of its place.
    void TakeStepStarts(const b2World& world);

    // A particle whose position or velocity is not finite.
    bool Lost(int32_t i) const { return !positions[size_t(i)].IsValid() || !velocities[size_t(i)].IsValid(); }
    // The largest impulse (per unit particle mass) a contact of the last step kept to start the next
    // from, 0 for none.
    float MostKeptImpulse() const;

    float radius = 1;
    float density = 1;
    float damping = 1;
    float gravityScale = 1;
    int32_t maxCount = 0;  // 0: no limit
    // The strengths the flags read; each is the share of the pull or push closed per step.
    float viscousStrength = 0.25f;
    float powderStrength = 0.5f;
    float surfaceTensionStrength = 0.2f;
    float elasticStrength = 0.25f;
    float springStrength = 0.25f;
    float colourMixingStrength = 0.5f;
    float repulsiveStrength = 1;
    float staticPressureStrength = 0.2f;
    float staticPressureRelaxation = 0.2f;
    int32_t staticPressureIterations = 8;

    std::vector<uint32_t> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<PhysicsParticleColour> colours;
    std::vector<int32_t> userData;
    // Where each particle was made with its group: the shape rigid and elastic groups keep.
    std::vector<b2Vec2> restPositions;
    std::vector<PhysicsParticleSpring> springs;

private:
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;

    // A particle and what it touches: another particle (fixture null), or a fixture's child shape
    // (the fixture is compared, never followed: at worst a fixture made since at a deleted one's
    // address starts one contact from the old impulse, which the sweeps then correct).
    struct ContactKey {
        int32_t particle = -1;
        int32_t other = -1;  // the other particle, or the child shape's index
        const b2Fixture* fixture = nullptr;
        auto operator<=>(const ContactKey&) const = default;
    };

    // How far a point `farthest` from a body's centre moves by the body's turn through `angle`: along
    // its arc, and never farther than across its circle, however fast the body spins (a light
    // paddle a heap's particles struck, gathered for as far as its tips would run, met every
    // particle in the room with every other).
    static float TurnMove(float angle, float farthest) { return std::min(std::fabs(angle), 2.0f) * farthest; }

    // A body of the contact solve, per unit particle mass: a rigid group (its members that are
    // shaped), one particle on its own, or a dynamic body of the library that particles press.
    struct ContactBody {
        int32_t group = -1;          // the rigid group's index in `groups`, or -1
        int32_t particle = -1;       // the particle of a body of one, or -1
        b2Body* library = nullptr;   // the library's dynamic body, or null
        b2Vec2 centre{0, 0};
        b2Vec2 velocity{0, 0};
        float angular = 0;
        float count = 1;
        float inertia = 0;
        float farthest = 0;  // the largest member distance from the centre
        float reach = 0;     // how far the contacts were gathered for
        // The motion that undoes overlaps within the step and is not kept after it.
        b2Vec2 shift{0, 0};
        float turnShift = 0;
        // A body of one with a contact with a dynamic body of the library.
        bool metLibrary = false;
        // A dynamic body of the library on one hinge to what moves as given, solved as turning about
        // the hinge's anchor (its centre here), its velocity the anchor's (PivotOnHinge).
        bool pivoted = false;

        // How far any member can move in dt.
        float Reach(float dt) const { return dt * velocity.Length() + TurnMove(dt * angular, farthest); }
        // How far any member can move in dt by its velocity and its shift together.
        float SolvedReach(float dt) const { return Reach(dt) + dt * shift.Length() + TurnMove(dt * turnShift, farthest); }
        b2Vec2 VelocityAt(b2Vec2 offset) const { return velocity + b2Cross(angular, offset); }
        b2Vec2 ShiftAt(b2Vec2 offset) const { return shift + b2Cross(turnShift, offset); }
        // How little a unit impulse at an arm whose cross with the push is `turn` moves it.
        float Resistance(float turn) const { return Along(1) + (inertia > 0 ? turn * turn / inertia : 0); }
        // The change in velocity along a push that an impulse gives it, besides any turn.
        float Along(float impulse) const { return pivoted ? 0.0f : impulse / count; }
        // Its kinetic energy, per unit particle mass.
        double Energy() const
        {
            const double moving = pivoted ? 0.0 : double(count) * velocity.LengthSquared();
            return 0.5 * (moving + double(inertia) * angular * angular);
        }
        // The library body's velocity at its centre of mass.
        b2Vec2 LibraryVelocity() const { return VelocityAt(library->GetWorldCenter() - centre); }
    };

    // Body a's member meets body b's particle or fixture, or (b < 0) something that moves as
    // given: a wall particle, a static or kinematic fixture's child shape, a barrier line. The
    // impulse along the normal (toward a), per unit particle mass, never pulls, and keeps the
    // pair's normal speed apart at least `bias`.
    struct Contact {
        int32_t a = -1, b = -1;
        b2Vec2 armA{0, 0}, armB{0, 0};  // from each body's centre to the contact's points
        b2Vec2 normal{0, 0};
        b2Vec2 given{0, 0};  // the velocity of what b < 0 stands for
        float bias = 0;
        float impulse = 0;
        // A step's contacts (SolveCarried) answer their bias in two parts. `hold`, for a free
        // particle's contact the bias less any push out of an overlap, is answered by `impulse`,
        // what the contact carries, which the next step starts from; the rest of the bias is
        // answered after by `pushImpulse`, from none, and not kept: contacts pushing one particle
        // opposite ways (one in a hole of a rigid group) would raise each other's impulses
        // without end.
        float hold = 0;
        float pushImpulse = 0;
        // Likewise for the bodies' shifts (Solve), which alone open an overlap between rigid groups.
        float shiftBias = 0;
        float shiftImpulse = 0;
        // One of the four that pin a hinge's anchor.
        bool hinge = false;
        // Between two pressed free particles: met only by the sweeps from the holds up.
        bool settleOnly = false;
        // What the contact joins, to find it again next step: a's particle and the other particle,
        // or a's particle and a fixture's child shape.
        ContactKey key;
    };

    // A rigid group's member near a fixture's child shape.
    struct RigidContact {
        size_t group;
        int32_t member;
        b2Fixture* fixture;
        int32_t child;
        b2Vec2 normal;  // out of the shape
        b2Vec2 point;   // on the shape
    };

    // The impulses the contacts of the last step settled on, in key order: each contact found
    // again starts from its impulse, in proportion to the two steps' lengths (a tall pile needs the
    // whole weight above each contact at once, which sweeps from nothing would take many steps to
    // pass down). Emptied whenever particle indices shift.
    std::vector<std::pair<ContactKey, float>> lastImpulses;
    float lastImpulseStep = 0;
    // The length of a whole sub-step, which sizes every push that undoes an overlap or a stretch
    // (set by Step): a push sized by a short step would turn a resting overlap into a speed as
    // many times a whole step's as the step is shorter, and keep it.
    float wholeStep = 1;
    // Each particle's share of the step's shifts (ContactBody::shift), moved with its velocity at
    // the step's end and then forgotten: an overlap undone in velocity would stay in the velocity,
    // and a crowd of groups made on one spot, each pushed out by all its neighbours, would fly apart.
    std::vector<b2Vec2> shifts;
    // The library's dynamic bodies the step's shifts moved out of particles, for the particles
    // near them to meet them again.
    std::vector<const b2Body*> shiftedBodies;
    // Set by TakeStepStarts, for the Step after the library's step, and compared, never followed.
    std::unordered_map<const b2Body*, StepStart> stepStarts;

    // particle_system.cpp: bookkeeping and the step.
    void RemoveZombies();
    void RetireEmptyGroups();
    // Moves [middle, last) in front of [first, middle) in every array; group ranges follow.
    void Rotate(int32_t first, int32_t middle, int32_t last);
    // Pairs (i < j) among the listed particles closer than reach, where either is among the
    // other's kMostNeighbours nearest, in a fixed order (each particle's, in index order, nearest
    // first). Chained, each listed particle also pairs with the next listed one within reach, so
    // however many others crowd a row made in order, the row's own pairs stay. Lost particles and
    // those too far out for the other stages' cell numbers (2^31 cells of the reach from the
    // origin) are left out.
    Pairs NeighbourPairs(const std::vector<int32_t>& indices, float reach, bool chained = false) const;
    // The number of the cell of this width that holds the coordinate, or false when there is none:
    // the coordinate is not finite, or lies past the cells a 32-bit number can name.
    static bool CellNumber(float coordinate, float cell, int64_t* number);
    // The listed particles less those in a cell `share` of a diameter wide that an earlier one of
    // the same set (setOf[i]: a group or body number, or -1) holds, which stands for them in
    // standsFor (when given, sized to Count()): however many particles crowd one spot, the stages
    // that meet them one by one meet a bounded number. Particles too far out for a cell number
    // are all kept.
    std::vector<int32_t> HeapedApart(const std::vector<int32_t>& indices, const std::vector<int32_t>& setOf, float share,
                                     std::vector<int32_t>* standsFor = nullptr) const;
    static int64_t CellKey(int64_t x, int64_t y) { return int64_t(uint64_t(x) << 32 ^ (uint64_t(y) & 0xFFFFFFFF)); }
    void MakeSprings(int32_t first, int32_t last);
    // Whether the particles of the groups together lie close enough to keep one shape: their
    // squared distances from their centre add up within float's range, and the farthest distance
    // is held to within kHeapCell of a diameter, as the shape's motion carries it.
    bool ShapeHeld(std::initializer_list<const PhysicsParticleGroup*> parts) const;
    // The sum of the squared distances of the group's particles that are not lost from their centre.
    double SquaredOffsets(const PhysicsParticleGroup& group) const;
    void TakeRestShape(PhysicsParticleGroup& group);
    // The mean of one of the per-particle arrays over the group's particles that are not lost; zero
    // for none.
    b2Vec2 GroupMean(const PhysicsParticleGroup& group, const std::vector<b2Vec2>& values) const;
    // Each particle's group number (its index in `groups`), -1 for none.
    std::vector<int32_t> GroupNumbers() const;
    uint32_t GroupFlagsOf(int32_t number) const { return number < 0 ? 0 : groups[size_t(number)]->groupFlags; }

    // particle_contacts.cpp: particles meeting fixtures, and the contacts of rigid groups, wall
    // particles and pressed particles solved on bodies.
    // The particles that meet fixtures on their own: neither wall particles, lost ones, nor shaped
    // members of rigid groups.
    std::vector<int32_t> FreeParticles(const std::vector<int32_t>& groupOf) const;
    // The listed particles meet the fixtures near their paths; those that meet a dynamic body's
    // are added to `pressed` when it is given.
    void Collide(b2World& world, float dt, const std::vector<int32_t>& which, std::vector<int32_t>* pressed);
    // Where a particle deep inside a fixture leaves it from (Collide).
    b2Vec2 WayOutFrom(int32_t i) const;
    // The contacts solved on bodies. `again`: the velocities hold this step's first solve already,
    // so each contact starts from nothing and only pushes further, and the first solve's impulses
    // stay the ones the next step starts from.
    std::vector<RigidContact> SolveContacts(b2World& world, float dt, const std::vector<int32_t>& pressed, bool again);
    // A body for each rigid group with shaped members, in group order; bodyOf maps the members.
    std::vector<ContactBody> RigidBodies(std::vector<int32_t>& bodyOf) const;
    // The particle's body of one, made at its first contact.
    int32_t BodyOfOne(int32_t p, float reach, std::vector<ContactBody>& bodies, std::vector<int32_t>& bodyOf) const;
    // The library's dynamic bodies in the solve, by their index in its bodies.
    using LibraryBodies = std::unordered_map<const b2Body*, int32_t>;
    // How far each of the library's dynamic bodies moved in a solve of the step (its velocity's
    // reach and its shift), twice over, where that outran what its contacts were gathered for.
    using LibraryReach = std::unordered_map<const b2Body*, float>;
    void GatherFixtureContacts(b2World& world, size_t index, float dt, const LibraryReach& moved, std::vector<ContactBody>& bodies,
                               LibraryBodies& library, std::vector<Contact>& contacts, std::vector<RigidContact>& touching) const;
    // Whether a library body of the solve moved farther than its contacts were gathered for; if so,
    // its reach grows in `moved`, and the free particles within it are added to `joined` (their
    // reach in `reach` grown to it), bodies of one that meet it when the contacts are gathered again.
    bool LibraryBodiesOutran(const std::vector<ContactBody>& bodies, const std::vector<int32_t>& bodyOf, float dt, LibraryReach& moved,
                             std::vector<float>& reach, std::vector<int32_t>& joined) const;
    // The solve's body for the library's dynamic body (`unit`: the particle mass), made when first
    // met, with its contacts, hinges and welds with the library's other bodies: the dynamic ones
    // it touches join too.
    int32_t LibraryBody(b2Body* owner, float unit, float dt, std::vector<ContactBody>& bodies, LibraryBodies& library,
                        std::vector<Contact>& contacts) const;
    static void PivotOnHinge(ContactBody& body);
    static int32_t JoinLibraryBody(b2Body* owner, float unit, std::vector<ContactBody>& bodies, LibraryBodies& library);
    void GatherLibraryContacts(size_t index, float unit, float dt, std::vector<ContactBody>& bodies, LibraryBodies& library,
                               std::vector<Contact>& contacts) const;
    void GatherParticleContacts(std::vector<ContactBody>& bodies, std::vector<int32_t>& bodyOf, size_t rigidCount,
                                const std::vector<float>& reach, float dt, std::vector<Contact>& contacts) const;
    void GatherPressedPairs(const std::vector<ContactBody>& bodies, const std::vector<int32_t>& bodyOf, size_t rigidCount,
                            const std::vector<float>& reach, float dt, std::vector<Contact>& contacts) const;
    // Each contact starts from the impulse it settled on last step, when it had one, in
    // proportion to the two steps' lengths.
    void WarmStart(std::vector<Contact>& contacts, float dt) const;
    // Keeps each contact's impulse for the next step, none above `most`; contacts between the
    // library's bodies (no particle in their key) are the library's to keep.
    void KeepImpulses(const std::vector<Contact>& contacts, float most, float dt);
    void Solve(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts) const;
    // A step's contacts: what each carries (its hold) from the impulse it starts with, then the
    // whole bias on top of it, each push no larger than the contact alone would need. Where no
    // contact is Driven, carried sweeps that end with more energy than the bodies came with go
    // again from no impulses (a light body on a hub, struck at many points by impulses kept from a
    // step it stood elsewhere, would fling particles at its far end off faster than anything in the
    // scene moved). Rigid groups' contacts that gain more energy than their pushes could give go
    // again with their pushes answered apart (`splitGroups`), as a free particle's are.
    void SolveCarried(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts) const;
    void SolveCarried(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts, bool splitGroups) const;
    // What a solve that may go again changes of a body, kept to start it again from.
    struct BodyMotion {
        b2Vec2 velocity{0, 0};
        float angular = 0;
    };
    static std::vector<BodyMotion> Motions(const std::vector<ContactBody>& bodies);
    static void Restore(std::vector<ContactBody>& bodies, const std::vector<BodyMotion>& motions);
    // The energy the contacts' pushes apart and given speeds could give their bodies, each alone.
    static double PushEnergy(const std::vector<ContactBody>& bodies, const std::vector<Contact>& contacts);
    // The bodies' kinetic energy, per unit particle mass.
    static double MotionEnergy(const std::vector<ContactBody>& bodies);
    // Whether a contact gives its bodies a velocity (something moving as given) or asks them to
    // push apart in what they carry.
    static bool Driven(const std::vector<Contact>& contacts);
    // Sweeps over the contacts from what holds the bodies up, one number of contacts from a hold
    // after another, when a dynamic body of the library takes part: none is left closing in on
    // what holds it. A free particle's contact there only holds: its push out of an overlap was
    // answered on its own.
    void SettleFromHolds(std::vector<ContactBody>& bodies, const std::vector<Contact>& contacts, float dt, b2Vec2 ContactBody::*linear,
                         float ContactBody::*angular, float Contact::*bias, bool given) const;
    // Whether one of a contact's bodies is a free particle and the other a rigid group.
    static bool FreeInGroup(const ContactBody& a, const ContactBody* b)
    {
        return b != nullptr && ((a.particle >= 0 && b->group >= 0) || (b->particle >= 0 && a.group >= 0));
    }
    // A body's number in HoldLevels when nothing holds it.
    static constexpr int32_t kUnheld = std::numeric_limits<int32_t>::max();
    // Each of `count` bodies' number of contacts from something that moves as given; `closed`
    // marks the contacts across a gap that hold as touching ones do.
    std::vector<int32_t> HoldLevels(size_t count, const std::vector<Contact>& contacts, const std::vector<uint8_t>& closed, float dt) const;
    // The same sweeps over the bodies' shifts, from none, with each contact's shiftBias, and then
    // from the holds up when a dynamic body of the library takes part.
    void SolveShifts(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts, float dt) const;
    // The contact's change of impulse applied to its bodies' motion of the kind named.
    static void Push(std::vector<ContactBody>& bodies, const Contact& contact, float change, b2Vec2 ContactBody::*linear,
                     float ContactBody::*angular);
    // Sweeps of the contacts over the bodies' motion of the kind named, against the contacts' bias
    // of that kind; `given`: what moves outside a contact moves as the contact gives it; `alone`:
    // the impulse is answered on top of the contact's carried one (their sum never pulls), and
    // toward a positive bias goes no further than the contact alone would need.
    void Sweeps(std::vector<ContactBody>& bodies, std::vector<Contact>& contacts, b2Vec2 ContactBody::*linear,
                float ContactBody::*angular, float Contact::*bias, float Contact::*impulse, bool given, bool alone = false) const;
    // Each body's particles (or the library's body) take its motion.
    void TakeBodyMotion(const std::vector<ContactBody>& bodies);
    // Each body's particles take its shift; a dynamic body of the library, and a particle it
    // presses, move by theirs at once.
    void TakeShifts(const std::vector<ContactBody>& bodies, float dt);
    void StepBack(b2Body& body, b2Vec2 shortfall, b2Vec2 out, float dt);
    // The body turns back toward where it began the step, as far as its part at `at` goes back
    // along -way by `back`.
    void TurnBack(b2Body& body, b2Vec2 at, b2Vec2 way, float back, float dt);
    // The free particles `which` stop short of the wall particles their solved motion would carry
    // them into: the solve's pairs meet along the normals they had when gathered, so a particle
    // pressed on fast and aslant may pass between the particles of a row. Each goes only as near
    // one as ShareBeforeWalls lets it, its velocity and shift cut to that share.
    void StopAtWallParticles(const std::vector<int32_t>& which, float dt);
    // The free particles (`begun`: where each began the step) that a dynamic body's move brought
    // inside it end outside it, ahead of it or with the body stopped at them.
    void KeepOutOfBodies(b2World& world, const std::vector<int32_t>& free, const std::vector<b2Vec2>& begun, float dt);
    // A free particle still lying deep in a dynamic body's skin at the step's end leaves it, as far
    // as what is still and the other moving bodies let it.
    void EaseOutOfBodies(b2World& world, const std::vector<int32_t>& free);
    // The same for the particle i, among the fixtures near it (`stillShare`: the share of a move
    // from one place to another it may make before what is still); whether a body squeezing it
    // stepped away.
    bool EaseOutOfBody(int32_t i, const std::vector<b2Fixture*>& near, const std::function<float(b2Vec2, b2Vec2)>& stillShare);
    // How far, up to `step`, the body may step along -out clear of the particles but `but` near it.
    float RoomAway(const b2Body& body, b2Vec2 out, float step, int32_t but) const;
    // Where the body stood when the library's step began, as TakeStepStarts took it, or null.
    const StepStart* StartOf(const b2Body* body) const;
    // Whether the particle lies within a radius of the box of a fixture of a body the shifts moved.
    bool NearShiftedBody(b2Vec2 p) const;
    void LeaveFixtures(b2World& world, const std::vector<RigidContact>& contacts);
    // Of the ways the group's members in the deepest one's fixture (`in`, each with its way out)
    // would leave it by, the one (into `way`) along which the whole group, every member, clears
    // that fixture soonest, and how far; a way whose whole move `room` (the share of a move the
    // still fixtures and wall particles let the group make) allows goes before one it cuts short.
    float WayOut(const PhysicsParticleGroup& group, const RigidContact& worst, const std::vector<std::pair<const RigidContact*, b2Vec2>>& in,
                 const std::function<float(b2Vec2)>& room, b2Vec2* way) const;
    // The move of a rigid group the deepest one's fixture has cut (`deepest` its depth, `way` its
    // way out): where a still fixture passes between its members, shallow enough on both sides, it
    // rests there with them equally deep on each side; otherwise it leaves whole (WayOut, with
    // `room`).
    b2Vec2 CutShift(const PhysicsParticleGroup& group, const RigidContact& worst, float deepest, b2Vec2 way,
                    const std::vector<std::pair<const RigidContact*, b2Vec2>>& in, const std::function<float(b2Vec2)>& room) const;
    // Before the step's solve, a rigid group some of whose members a moving fixture passed over
    // while the library moved it moves as a whole to the side the fixture met them on, as far as
    // nothing stops it.
    void CarryRigidGroups(b2World& world, float dt);
    // What a rigid group moved as a whole may meet of the particles: the rigid groups' members, on
    // a grid of cells a diameter wide (`loose`: those too far out for a cell number).
    struct Obstacles {
        std::unordered_map<int64_t, std::vector<int32_t>> cells;
        std::vector<int32_t> loose;
        size_t count = 0;
    };
    Obstacles FindObstacles(const std::vector<int32_t>& groupOf) const;
    // The same, with the particles standing at `at`.
    Obstacles FindObstacles(const std::vector<int32_t>& groupOf, const std::vector<b2Vec2>& at) const;
    // The share, up to 1, of the move `shift` the rigid group can make as a whole with its barrier
    // lines taking the particles they would sweep over ahead of them: a particle of another group
    // that the move would carry a line across, or closer to it than the holds keep, is pushed to its
    // side; the move stops where a line meets another rigid group's member, or a particle that a
    // still fixture or a wall particle keeps from going ahead (ShareBeforeStill).
    float PushAheadOfLines(b2World& world, const PhysicsParticleGroup& group, b2Vec2 shift);
    // The dynamic body moves by `move` unless that brings a free particle closer to it than a radius,
    // and closer than it lay, or passes over one, or brings it onto a member of a rigid group but
    // `asking` (BodyRoomBeforeGroups), or a joint holds it (moved off its hinge, the library would
    // pull it back through whatever lay there); whether it moved.
    bool GiveWay(b2Body& body, b2Vec2 move, const std::vector<int32_t>& groupOf, int32_t asking) const;
    // The share, up to 1, of the move the dynamic body can make before a fixture of it comes deeper
    // than the stop depth, or than it lay, into a member of a rigid group but `except` that lay
    // less deep; with `met`, each group so met and the share at which it is.
    float BodyRoomBeforeGroups(const b2Body& body, b2Vec2 move, int32_t except, const std::vector<int32_t>& groupOf,
                               std::vector<std::pair<int32_t, float>>* met = nullptr) const;
    // Before the dynamic body moves by `move`, the rigid groups it would come onto are pushed ahead
    // by the rest of it, each as far as it may go itself (before still fixtures and wall particles,
    // other rigid groups and moving bodies, a dynamic one giving way, with its barrier lines taking
    // the particles ahead); the share of the move the body may then make.
    float ShoveGroupsFromBody(b2World& world, const b2Body& body, b2Vec2 move);
    // Where the group's shaped members lie.
    std::vector<b2Vec2> ShapedPlaces(const PhysicsParticleGroup& group) const;
    // Moves the rigid group's shaped members as a whole, and their places among the obstacles
    // when those are given.
    void MoveGroup(PhysicsParticleGroup& group, b2Vec2 shift, Obstacles* obstacles);
    // The largest share, up to 1, of the move the rigid group (by its number) can make as a whole
    // before a member comes within a diameter of another group's member that it lay clear of
    // (driven barrier rows among them), or (`closer`) closer to one within a diameter but not half
    // of one, or meets a moving body's fixture it lay clear of but those of `mover`. Still
    // fixtures and wall particles stop a move as ShareBeforeStill finds. Where a dynamic body's
    // fixture stops it, that body goes into `stopper` when given; where another rigid group's
    // member does, that group's number goes into `blocker` (-1 otherwise). The members of the
    // groups `alongside`, moving with it, stop nothing.
    float RoomToMove(b2World& world, int32_t number, b2Vec2 move, const b2Body* mover, const Obstacles& obstacles,
                     const std::vector<int32_t>& groupOf, bool closer = false, b2Body** stopper = nullptr, int32_t* blocker = nullptr,
                     const std::vector<int32_t>& alongside = {}) const;
    // RoomToMove, a dynamic body in the way first giving way by the rest of the move (GiveWay), as
    // the group would push it: a group a moving fixture carries or leaves is not pressed into that
    // fixture by a body it could push aside.
    float PushingRoomToMove(b2World& world, int32_t number, b2Vec2 move, const b2Body* mover, const Obstacles& obstacles,
                            const std::vector<int32_t>& groupOf, bool closer = false, int32_t* blocker = nullptr,
                            const std::vector<int32_t>& alongside = {}) const;
    // The rigid groups (by number) a member of the group (by its number) lies more than half a
    // diameter deep in: those made inside one another.
    std::vector<int32_t> TangledGroups(int32_t number, const Obstacles& obstacles, const std::vector<int32_t>& groupOf) const;
    // The rigid group (by its number) pushed ahead by `move` as far as it may go itself: the share
    // `still` of it that still fixtures and wall particles leave, then PushingRoomToMove (with
    // `closer`, the groups `alongside` moving with it), its barrier lines taking the particles
    // ahead (PushAheadOfLines); the share it went.
    float PushGroupAhead(b2World& world, int32_t number, b2Vec2 move, float still, const b2Body* mover, Obstacles& obstacles,
                         const std::vector<int32_t>& groupOf, const std::vector<int32_t>& alongside);
    // PushingRoomToMove, with `closer`, each rigid group in the way first pushed ahead by the rest
    // of the move (PushGroupAhead, `stillShare` giving what still fixtures and wall particles leave
    // of its move), and then moving along: a group squeezed between a dynamic body that cannot
    // give way and another group pressing it leaves the body, pushing the other back.
    float ShovingRoomToMove(b2World& world, int32_t number, b2Vec2 move, const b2Body* mover, Obstacles& obstacles,
                            const std::vector<int32_t>& groupOf, const std::function<float(const PhysicsParticleGroup&, b2Vec2)>& stillShare);
    // Each rigid group's solved motion may carry no member into a still or moving fixture; whether a
    // moving fixture pushed a group.
    bool StopAtFixtures(b2World& world, float dt);
    // Whether the body's members meet the fixtures near their paths; turns away what closes in, and
    // sets `pushed` where a moving fixture turns it.
    bool TurnFromFixtures(const std::vector<b2Fixture*>& near, float dt, ContactBody& body, b2Vec2& carrier, bool& pushed) const;
    // A group that the fixtures still turn after the last round moves with the fixture that turns
    // it, and that fixture, coming on, may not carry it into a still fixture or through a wall row
    // (GroupShareBeforeStill, to the stop depth): where the two close in on it, the moving one
    // passes into the group and the next step's solve answers it.
    void KeepCarrierBeforeStill(b2World& world, const PhysicsParticleGroup& group, float dt, ContactBody& body) const;
    // A dynamic body drawing away from a rigid group stands where it is until the library's next
    // step: the group's move in this step (its shift, or where that cannot settle, its shift and
    // turn) holds back by what would carry a member deeper into it than the stop depth, and then
    // into any other fixture, or closer to another rigid group than a move as a whole may bring it
    // (RoomToMove), its velocity kept, so that it follows the body a step behind; whether it held
    // any back.
    bool FollowBehindBodies(b2World& world, float dt);
    // The rounds of FollowBehindBodies' hold of the group `body` before the fixtures `near`, from
    // none: as one move of the whole group (`back`), or, `turning`, as its move and turn
    // (`turnBack`, which a group of some inertia takes); whether the last round still held it back.
    bool HoldBehind(const std::vector<b2Fixture*>& near, float dt, const ContactBody& body, bool turning, b2Vec2& back,
                    float& turnBack) const;

    // particle_behaviours.cpp: what the flags do.
    // The step's share of a whole sub-step, by which every push of the flags is given.
    float Pace(float dt) const { return dt / wholeStep; }
    void Interact(const Pairs& pairs, const std::vector<int32_t>& groupOf, float dt);
    // The push `apart` of pair i, j along `normal` (their overlap's share `w`, their speed apart
    // `separating`) as far as float can part or close them where they lie.
    float PushFloatCanMove(int32_t i, int32_t j, b2Vec2 normal, float w, float separating, float apart) const;
    void RelaxStaticPressure(const Pairs& pairs, std::vector<float>& pressure) const;
    void MixColours(const Pairs& pairs);
    void PullSprings(float dt);
    void KeepElasticShapes(float dt);
    // `begun`: where each particle began the step, before a fixture carried it or pushed it out;
    // `firmOnly`: only the lines of wall particles and rigid groups hold.
    void HoldBarriers(const std::vector<int32_t>& groupOf, const std::vector<b2Vec2>& begun, float dt, bool freeOnly = false,
                      bool firmOnly = false);
    // Where each particle ends the step at its present velocity: wall particles stay, rigid groups
    // are placed on their shape as PlaceRigidGroups places them.
    std::vector<b2Vec2> StepEnds(float dt) const;
    void PlaceRigidGroups();
    // Where particle k stands on a sunflower spiral (particle_behaviours.cpp): two particles on one
    // spot are pushed apart from the one's place on it to the other's.
    static b2Vec2 SpiralPlace(int32_t k);
    // The change of pair velocity along the pair, shared by inverse mass.
    void Exchange(int32_t i, int32_t j, b2Vec2 change);
    // A particle that can take part in its group's shape: not lost, with a finite rest position.
    bool Shaped(int32_t i) const { return !Lost(i) && restPositions[size_t(i)].IsValid(); }
    // Picks, for each group in turn, the shaped particles of a rigid group.
    auto RigidShaped() const
    {
        return [this](const PhysicsParticleGroup& group, int32_t i) { return (group.groupFlags & RigidGroup) && Shaped(i); };
    }
    // A shaped particle of a rigid group, given its group number.
    bool RigidMember(int32_t i, int32_t group) const { return (GroupFlagsOf(group) & RigidGroup) && Shaped(i); }
    float InverseMass(int32_t i) const { return (flags[size_t(i)] & Wall) ? 0.0f : 1.0f; }

    std::vector<std::unique_ptr<PhysicsParticleGroup>> groups;
};
