// CPhysicsJoint: a library joint between two bodies of one world, with the script-visible id of
// the run-wide joint table (1, 2, ...; never reused) and the numbered properties scripts read and
// write. The library joint's user data points back to its record. A rope is the library's
// distance joint held only at its longest; a spring's frequency and damping ratio are kept here,
// since the library keeps stiffness and damping instead.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

class CPhysicsJoint {
public:
    // The library's kind numbers, and ours for the rope.
    static constexpr int32_t Revolute = 1;
    static constexpr int32_t Prismatic = 2;
    static constexpr int32_t Distance = 3;
    static constexpr int32_t Pulley = 4;
    static constexpr int32_t Gear = 6;
    static constexpr int32_t Wheel = 7;
    static constexpr int32_t Weld = 8;
    static constexpr int32_t Friction = 9;
    static constexpr int32_t Rope = 10;

    CPhysicsJoint(CPhysicsWorld& world, b2Joint* joint, int32_t id, int32_t kind)
        : world(world), joint(joint), id(id), kind(kind)
    {
    }

    // Revolute, prismatic and wheel joints: wakes both bodies and switches the motor.
    void EnableMotor(bool enable);
    // Properties 0 to 24; one that does not apply to the kind reads 0 and ignores writes.
    float GetValue(int32_t property) const;
    void SetValue(int32_t property, float value);

    // The spring of a distance, wheel or weld joint from frequency and damping ratio; a distance
    // joint without a frequency holds its length rigidly.
    void ApplySpring();

    CPhysicsWorld& world;
    b2Joint* const joint;
    const int32_t id;
    const int32_t kind;
    float frequency = 0;
    float dampingRatio = 0;
};

CPhysicsJoint* PhysicsJoint_Find(int32_t id);
// The record of a library joint; null for one the table does not hold.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// The record leaves the table and is freed; its library joint is the caller's to destroy.
void PhysicsJoint_Forget(CPhysicsJoint* record);
