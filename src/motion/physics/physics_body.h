// An instance's body in a room's Box2D world: the PhysicsBody the phy_ variables and the frame
// step read and write, and the physics object that owns it. Deleting the physics object destroys
// the body through the world it belongs to, whichever room is current, after its fixtures are
// forgotten by the frame's contact records.
#pragma once

#include "motion/physics/physics_object.h"

#include <cstdint>
#include <map>
#include <memory>

class b2Body;
class b2Fixture;
class b2Shape;
class CPhysicsWorld;
class Box2DPhysicsObject;

// What a library fixture's user data points to: the 32-bit collision words the library's 16-bit
// filter cannot hold, and the physics object that owns the fixture.
struct PhysicsFixtureWords {
    uint32_t category = 0;
    uint32_t mask = 0;
    Box2DPhysicsObject* owner = nullptr;
};

class Box2DBody final : public PhysicsBody {
public:
    explicit Box2DBody(b2Body* body) : body(body) {}

    int32_t Type() const override;
    PhysicsVector Position() const override;
    // Keeps the angle and wakes the body.
    void SetPosition(PhysicsVector position) override;
    float Angle() const override;
    // Keeps the position and wakes the body.
    void SetAngle(float radians) override;
    PhysicsVector LinearVelocity() const override;
    // A static body given a non-zero velocity becomes kinematic first; a static body keeps its
    // zero velocity. Wakes the body in every case.
    void SetLinearVelocity(PhysicsVector velocity) override;
    float AngularVelocity() const override;
    // Static bodies do not turn; wakes the body in every case.
    void SetAngularVelocity(float radiansPerSecond) override;
    float LinearDamping() const override;
    void SetLinearDamping(float damping) override;
    float AngularDamping() const override;
    void SetAngularDamping(float damping) override;
    bool IsBullet() const override;
    void SetBullet(bool bullet) override;
    bool IsFixedRotation() const override;
    // Refused with the library's check's text when the inertia about the centre, recomputed for a
    // body turning freely, would not stay above 0.
    void SetFixedRotation(bool fixed) override;
    bool IsEnabled() const override;
    void SetEnabled(bool enabled) override;
    bool IsAwake() const override;
    float Mass() const override;
    float CentralInertia() const override;
    PhysicsVector WorldCentre() const override;
    PhysicsVector LocalCentre() const override;

    b2Body* Library() const { return body; }

private:
    b2Body* body;
};

class Box2DPhysicsObject final : public CPhysicsObject {
public:
    // Takes the library body, made in world; its user data names the instance.
    Box2DPhysicsObject(CPhysicsWorld& world, b2Body* body);
    ~Box2DPhysicsObject() override;
    Box2DPhysicsObject(const Box2DPhysicsObject&) = delete;
    Box2DPhysicsObject& operator=(const Box2DPhysicsObject&) = delete;

    // Maps the next fixture id (0, 1, 2 ...; never reused) to the library fixture; its words
    // live as long as this object.
    int32_t AddFixture(b2Fixture* fixture, PhysicsFixtureWords words);
    b2Fixture* FindFixture(int32_t id) const;
    b2Body* Library() const { return libraryBody.Library(); }
    CPhysicsWorld& World() const { return world; }

    // Forces and impulses at a point (metres, library units; with local, the point and the
    // direction are in the body's frame), torques and angular impulses: dynamic bodies only, and
    // the body is woken.
    void ApplyForce(PhysicsVector point, PhysicsVector force, bool local);
    void ApplyImpulse(PhysicsVector point, PhysicsVector impulse, bool local);
    void ApplyAngularImpulse(float impulse);
    void ApplyTorque(float torque);
    // The mass, local centre (metres) and inertia about the origin; refused with the library's
    // check's text when the inertia about the centre would not stay above 0.
    void SetMassProperties(float mass, PhysicsVector centre, float inertia);

    // A fixture's density, friction and restitution; 0 for an id the body does not have, and no
    // change. A new density recomputes the body's mass, unless the library would end the process
    // over the result (refused with its check's text).
    float GetDensity(int32_t id) const;
    float GetFriction(int32_t id) const;
    float GetRestitution(int32_t id) const;
    void SetDensity(int32_t id, float density);
    void SetFriction(int32_t id, float friction);
    void SetRestitution(int32_t id, float restitution);
    // Forgotten by the frame's contact records, then destroyed; false for an id the body does
    // not have (ids are not reused).
    bool RemoveFixture(int32_t id);

    // The world's collision-category slot of the body, or -1.
    int32_t category = -1;

private:
    struct Entry {
        b2Fixture* fixture;
        std::unique_ptr<PhysicsFixtureWords> words;
    };

    CPhysicsWorld& world;
    Box2DBody libraryBody;
    int32_t nextFixtureId = 0;
    std::map<int32_t, Entry> fixtures;
};

// A change to a dynamic body's fixtures after which the library recomputes its mass: `changed`
// takes `density` instead of its own, `removed` is left out, a new fixture of shape `added` and
// `addedDensity` joins, or the fixed rotation is turned off. Null fixtures and shapes are none.
struct PhysicsMassChange {
    const b2Fixture* changed = nullptr;
    float density = 0;
    const b2Fixture* removed = nullptr;
    const b2Shape* added = nullptr;
    float addedDensity = 0;
    bool freesRotation = false;
};

// Whether the library's mass computation for the body after the change, or its check of a changed
// density, would end the process; reports the check's text when it would. Bodies that are not
// dynamic have no mass to compute; a null body is a new dynamic one, turning freely, whose only
// fixture is the added one.
bool PhysicsBody_MassRefused(const b2Body* body, const PhysicsMassChange& change);
