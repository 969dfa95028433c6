// CPhysicsObject: an instance's physics body record, owned by the instance. The physics world
// builds and steps it; the instance only deletes it. Its body is the rigid body of the room's
// world, which the world owns; the phy_ variables read and write the body through PhysicsBody.
#pragma once

#include <cstdint>

struct PhysicsVector {
    float x;
    float y;
};

// A rigid body in world units (metres, radians, seconds), as the physics engine keeps it.
class PhysicsBody {
public:
    virtual ~PhysicsBody() = default;

    static constexpr int32_t Static = 0;
    static constexpr int32_t Kinematic = 1;
    static constexpr int32_t Dynamic = 2;

    virtual int32_t Type() const = 0;
    virtual PhysicsVector Position() const = 0;
    virtual void SetPosition(PhysicsVector position) = 0;
    virtual float Angle() const = 0;
    virtual void SetAngle(float radians) = 0;
    virtual PhysicsVector LinearVelocity() const = 0;
    virtual void SetLinearVelocity(PhysicsVector velocity) = 0;
    virtual float AngularVelocity() const = 0;
    virtual void SetAngularVelocity(float radiansPerSecond) = 0;
    virtual float LinearDamping() const = 0;
    virtual void SetLinearDamping(float damping) = 0;
    virtual float AngularDamping() const = 0;
    virtual void SetAngularDamping(float damping) = 0;
    virtual bool IsBullet() const = 0;
    virtual void SetBullet(bool bullet) = 0;
    virtual bool IsFixedRotation() const = 0;
    virtual void SetFixedRotation(bool fixed) = 0;
    // Enabled bodies take part in the simulation.
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsAwake() const = 0;
    virtual float Mass() const = 0;
    // About the centre of mass, not the body's origin.
    virtual float CentralInertia() const = 0;
    virtual PhysicsVector WorldCentre() const = 0;
    virtual PhysicsVector LocalCentre() const = 0;
};

class CPhysicsObject {
public:
    virtual ~CPhysicsObject() = default;

    PhysicsBody* body = nullptr;
    PhysicsVector previousPosition{};  // of the body, before the world's last step
    // Pixels from the body's origin to the instance's, at angle 0; turned with the body.
    PhysicsVector bindingOffset{};
};
