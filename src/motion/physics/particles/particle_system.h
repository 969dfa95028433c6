// The particles of a physics world: liquid-like particles that the world steps after each of
// the library's sub-steps, with groups that hold contiguous index ranges. Particles are addressed
// by index in creation order; removing particles keeps the order, so later indices shift down and
// group ranges follow. Flags other than zombie (removed at the end of the next step) are kept and
// exported but change nothing in the solver.
//
// The solver, one step of dt after each library sub-step: gravity x gravity scale into the
// velocities; neighbours found on a grid of cells one diameter wide; a pressure push between
// particles closer than a diameter, growing as they approach, shared by the equal masses; the
// approaching normal velocity of close pairs damped by the damping (1: all of it); fixtures
// near each particle (the library's box query over its swept box) let it close in only as far as
// touching by the step's end, push penetrating particles out along the shortest way, and dynamic
// bodies get the opposite impulse; positions move by dt x velocity; zombies are removed. A particle's mass is density x
// diameter squared. Main thread only.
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
    b2Vec2 position{0, 0};  // as made; the group's particles move on their own
    float angle = 0;
    float strength = 1;
    int32_t userData = 0;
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

class PhysicsParticleSystem {
public:
    static constexpr uint32_t Zombie = 2;

    // The index of the new particle, or -1 past a positive maximum count.
    int32_t Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour, int32_t userData);
    int32_t Count() const { return int32_t(flags.size()); }

    // Particles inside the shape placed by the transform become zombies.
    void DestroyInShape(const b2Shape& shape, const b2Transform& transform);

    // A group of particles filling the shape on a grid one diameter apart, placed at the
    // definition's position and angle and moving with its velocities; null when no particle fits.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& definition, const b2Shape& shape);
    // The second group's particles join the first's range; the second record is freed.
    void JoinGroups(PhysicsParticleGroup* keep, PhysicsParticleGroup* merged);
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

    float radius = 1;
    float density = 1;
    float damping = 1;
    float gravityScale = 1;
    int32_t maxCount = 0;  // 0: no limit

    std::vector<uint32_t> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<PhysicsParticleColour> colours;
    std::vector<int32_t> userData;

private:
    void Push(const std::vector<std::pair<int32_t, int32_t>>& pairs, float dt);
    void Collide(b2World& world, float dt);
    void RemoveZombies();
    // Moves [middle, last) in front of [first, middle) in every array; group ranges follow.
    void Rotate(int32_t first, int32_t middle, int32_t last);
    std::vector<std::pair<int32_t, int32_t>> ClosePairs() const;

    std::vector<std::unique_ptr<PhysicsParticleGroup>> groups;
};
