// The particles of a physics world: liquid-like particles that the world steps after each of
// the library's sub-steps, with groups that hold contiguous index ranges. Particles are addressed
// by index in creation order; removing particles keeps the order, so later indices shift down and
// group ranges (and the spring pairs made with a group) follow.
//
// The solver, one step of dt after each library sub-step: gravity x gravity scale into the
// velocities; neighbours found on a grid of cells one diameter wide; per close pair a pressure
// push growing as they approach and the approaching normal velocity damped by the damping (1: all
// of it), shared by inverse mass (a wall particle's is 0), and the pair behaviours of their flags
// (particle_behaviours.cpp); springs and elastic shapes pull toward the shape made with the group;
// fixtures near each particle (the library's box query over its swept box) let it close in only
// as far as touching by the step's end, push penetrating particles out along the shortest way,
// and dynamic bodies get the opposite impulse (particle_contacts.cpp); barrier lines stop
// particles of other groups whose path over the step would cross them; a rigid group's velocities
// become one rigid motion, which its contacts with fixtures change as one body's; positions move
// by dt x velocity (wall particles stay), rigid groups are put back on their shape and out of any
// fixture they entered; zombies are removed; an emptied group without the can-be-empty flag is
// destroyed. A particle's mass is density x diameter squared. A particle whose position or
// velocity is not finite is lost: it keeps moving by itself but meets nothing and no group takes
// it into its motion. Every stage visits particles and pairs in index order, so a run repeats
// exactly. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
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

    // The index of the new particle, or -1 past a positive maximum count.
    int32_t Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour, int32_t userData);
    int32_t Count() const { return int32_t(flags.size()); }

    // Particles inside the shape placed by the transform become zombies.
    void DestroyInShape(const b2Shape& shape, const b2Transform& transform);

    // A group of particles filling the shape on a grid one diameter apart, placed at the
    // definition's position and angle and moving with its velocities; null when no particle fits
    // or the grid cannot be laid (see GridFits).
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& definition, const b2Shape& shape);
    // Whether a grid one diameter apart can fill the shape: a finite radius above 0, a spacing the
    // shape's coordinates can tell apart, and no more grid points than particle indices reach.
    bool GridFits(const b2Shape& shape) const;
    // The second group's particles join the first's range; the second record is freed.
    void JoinGroups(PhysicsParticleGroup* keep, PhysicsParticleGroup* merged);
    // Turning the rigid flag on makes the group's present shape the one it keeps.
    void SetGroupFlags(PhysicsParticleGroup& group, uint32_t groupFlags);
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

    void Step(b2World& world, float dt);

    // A particle whose position or velocity is not finite.
    bool Lost(int32_t i) const { return !positions[size_t(i)].IsValid() || !velocities[size_t(i)].IsValid(); }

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

    // A rigid group's member near a fixture's child shape, with the group's impulse along the
    // normal (per unit particle mass) that the step's contact solve settled on.
    struct RigidContact {
        size_t group;
        int32_t member;
        b2Fixture* fixture;
        int32_t child;
        b2Vec2 normal;  // out of the shape
        b2Vec2 point;   // on the shape
        float gap;      // between the shape and the member's edge; below 0 inside
        float impulse;
    };

    // particle_system.cpp: bookkeeping and the step.
    void RemoveZombies();
    void RetireEmptyGroups();
    // Moves [middle, last) in front of [first, middle) in every array; group ranges follow.
    void Rotate(int32_t first, int32_t middle, int32_t last);
    // Pairs (i < j) among the listed particles closer than reach, i ascending then by cell. Lost
    // particles and those too far out for a cell number (2^31 cells of the reach from the origin)
    // are left out.
    Pairs NeighbourPairs(const std::vector<int32_t>& indices, float reach) const;
    // The number of the cell of this width that holds the coordinate, or false when there is none:
    // the coordinate is not finite, or lies past the cells a 32-bit number can name.
    static bool CellNumber(float coordinate, float cell, int64_t* number);
    static int64_t CellKey(int64_t x, int64_t y) { return int64_t(uint64_t(x) << 32 ^ (uint64_t(y) & 0xFFFFFFFF)); }
    void MakeSprings(int32_t first, int32_t last);
    void TakeRestShape(PhysicsParticleGroup& group);
    // The mean of one of the per-particle arrays over the group's particles that are not lost; zero
    // for none.
    b2Vec2 GroupMean(const PhysicsParticleGroup& group, const std::vector<b2Vec2>& values) const;
    // Each particle's group number (its index in `groups`), -1 for none.
    std::vector<int32_t> GroupNumbers() const;
    uint32_t GroupFlagsOf(int32_t number) const { return number < 0 ? 0 : groups[size_t(number)]->groupFlags; }

    // particle_contacts.cpp: particles and rigid groups meeting fixtures.
    void Collide(b2World& world, float dt, const std::vector<int32_t>& groupOf);
    std::vector<RigidContact> CollideRigidGroups(b2World& world, float dt);
    void LeaveFixtures(const std::vector<RigidContact>& contacts);

    // particle_behaviours.cpp: what the flags do.
    void Interact(const Pairs& pairs, const std::vector<int32_t>& groupOf, float dt);
    void RelaxStaticPressure(const Pairs& pairs, std::vector<float>& pressure) const;
    void MixColours(const Pairs& pairs);
    void PullSprings(float dt);
    void KeepElasticShapes(float dt);
    void HoldBarriers(const std::vector<int32_t>& groupOf, float dt);
    void MoveRigidGroups();
    void PlaceRigidGroups();
    // The change of pair velocity along the pair, shared by inverse mass.
    void Exchange(int32_t i, int32_t j, b2Vec2 change);
    // A particle that can take part in its group's shape: not lost, with a finite rest position.
    bool Shaped(int32_t i) const { return !Lost(i) && restPositions[size_t(i)].IsValid(); }
    // Picks, for each group in turn, the shaped particles of a rigid group.
    auto RigidShaped() const
    {
        return [this](const PhysicsParticleGroup& group, int32_t i) { return (group.groupFlags & RigidGroup) && Shaped(i); };
    }
    float InverseMass(int32_t i) const { return (flags[size_t(i)] & Wall) ? 0.0f : 1.0f; }

    std::vector<std::unique_ptr<PhysicsParticleGroup>> groups;
};
