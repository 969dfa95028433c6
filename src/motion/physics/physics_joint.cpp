/*
 * Reads, writes and drives library joints through numbered script properties. The record's kind
 * decides which library class the joint is cast to, so it must match the real joint. Lengths and
 * positions cross between pixels and metres through the world's pixelsToMetres. Spring settings
 * live in the record, and SetValue passes changes to them through ApplySpring, which derives the
 * library's stiffness and damping.
 */
#include "motion/physics/physics_joint.h"

#include "core/errors/script_error.h"
#include "motion/physics/physics_world.h"

#include <cfloat>
#include <numbers>

namespace {

// Sleeping bodies are not solved, so a motor change would have no visible effect until something
// else woke them.
void WakeBodies(b2Joint* joint)
{
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// The library ends the process over a negative or undefined maximum.
bool ValidMaximum(float value, const char* check)
{
    // Infinity is refused along with NaN and negative numbers; zero is a legal maximum.
    if (b2IsValid(value) && value >= 0) return true;
    ScriptError("%s ", check);
    return false;
}

}  // namespace

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    // The library stores user data as an integer, so a joint whose user data was left at zero
    // gives null. The const_cast is there to call GetUserData and changes nothing in the joint.
    return joint != nullptr ? reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer)
                            : nullptr;
}

void CPhysicsJoint::EnableMotor(bool enable)
{
    // Leaves before waking anything, so a call on a kind without a motor does not disturb sleeping
    // bodies.
    if (kind != Revolute && kind != Prismatic && kind != Wheel) return;
    WakeBodies(joint);
    if (kind == Revolute) static_cast<b2RevoluteJoint*>(joint)->EnableMotor(enable);
    if (kind == Prismatic) static_cast<b2PrismaticJoint*>(joint)->EnableMotor(enable);
    if (kind == Wheel) static_cast<b2WheelJoint*>(joint)->EnableMotor(enable);
}

void CPhysicsJoint::ApplySpring()
{
    float stiffness = 0;
    float damping = 0;
    if (kind == Distance) {
        auto* distance = static_cast<b2DistanceJoint*>(joint);
        // Stiffness depends on the bodies' masses as well as the frequency, so the spring has to
        // be applied again if a mass changes. Two 2 kg bodies have a reduced mass of 1 kg;
        // frequency 1 and ratio 0.5 then give a stiffness of about 39.5 and a damping of about
        // 6.28.
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        distance->SetStiffness(stiffness);
        distance->SetDamping(damping);
        // A spring acts only between distinct shortest and longest lengths.
        const float length = distance->GetLength();
        // The library keeps the longest length at or above the shortest, so the shortest is
        // lowered first. When a rigid joint goes from 5 m to 3 m, the longest would otherwise stop
        // at 5 and leave the joint slack between 3 and 5. The last call then raises the shortest
        // to its final value.
        distance->SetMinLength(0);
        distance->SetMaxLength(frequency > 0 ? FLT_MAX : length);
        distance->SetMinLength(frequency > 0 ? 0 : length);
    } else if (kind == Wheel) {
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
    } else if (kind == Weld) {
        // A weld's spring softens rotation only, so it is derived from the bodies' rotational
        // inertia instead of their masses.
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
    }
}

float CPhysicsJoint::GetValue(int32_t property) const
{
    const float scale = world.pixelsToMetres;
    // Reaction, motor torque and motor force are read with this inverse time step, which scripts
    // may be tuned to.
    const float inverseStep = 1.0f / float(world.updateRate);
    // Each pointer is null unless the joint is of that kind, so the cases below test the pointer
    // in place of the kind. The distance pointer is shared by ropes and distance joints, so cases
    // using it must test the kind.
    auto* revolute = kind == Revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* prismatic = kind == Prismatic ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
    auto* wheel = kind == Wheel ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* distance = kind == Distance || kind == Rope ? static_cast<b2DistanceJoint*>(joint) : nullptr;
    switch (property) {
    case 0: return joint->GetAnchorA().x / scale;
    case 1: return joint->GetAnchorA().y / scale;
    case 2: return joint->GetAnchorB().x / scale;
    case 3: return joint->GetAnchorB().y / scale;
    case 4: return joint->GetReactionForce(inverseStep).x;
    case 5: return joint->GetReactionForce(inverseStep).y;
    case 6: return joint->GetReactionTorque(inverseStep);
    case 7:
        if (revolute) return revolute->GetMotorSpeed();
        if (prismatic) return prismatic->GetMotorSpeed();
        return wheel ? wheel->GetMotorSpeed() : 0;
    // The angle is in radians, unlike the limits in 19 and 20, which are given in degrees. A weld
    // gives its fixed reference angle, not a measured one.
    case 8:
        if (revolute) return revolute->GetJointAngle();
        return kind == Weld ? static_cast<b2WeldJoint*>(joint)->GetReferenceAngle() : 0;
    case 9:
        if (revolute) return revolute->GetMotorTorque(inverseStep);
        return wheel ? wheel->GetMotorTorque(inverseStep) : 0;
    case 10:
        if (revolute) return revolute->GetMaxMotorTorque();
        return wheel ? wheel->GetMaxMotorTorque() : 0;
    case 11:
        if (prismatic) return prismatic->GetJointTranslation() / scale;
        return wheel ? wheel->GetJointTranslation() / scale : 0;
    // Speed stays in metres per second, although the translation in 11 is converted to pixels.
    case 12:
        if (prismatic) return prismatic->GetJointSpeed();
        return wheel ? wheel->GetJointLinearSpeed() : 0;
    case 13: return prismatic ? prismatic->GetMotorForce(inverseStep) : 0;
    case 14: return prismatic ? prismatic->GetMaxMotorForce() : 0;
    case 15:
        // Gives the joint's rest length, not the current distance between its anchors. A rope
        // reads 0 here and has its length in 22.
        if (kind == Distance) return distance->GetLength() / scale;
        return kind == Pulley ? static_cast<b2PulleyJoint*>(joint)->GetLengthA() / scale : 0;
    case 16: return kind == Pulley ? static_cast<b2PulleyJoint*>(joint)->GetLengthB() / scale : 0;
    case 17: return kind == Distance || kind == Wheel || kind == Weld ? dampingRatio : 0;
    case 18: return kind == Distance || kind == Wheel || kind == Weld ? frequency : 0;
    case 19: return revolute ? revolute->GetLowerLimit() * 180.0f / std::numbers::pi_v<float> : 0;
    case 20: return revolute ? revolute->GetUpperLimit() * 180.0f / std::numbers::pi_v<float> : 0;
    case 21: return revolute && revolute->IsLimitEnabled() ? 1 : 0;
    case 22: return kind == Rope ? distance->GetMaxLength() / scale : 0;
    case 23: return kind == Friction ? static_cast<b2FrictionJoint*>(joint)->GetMaxTorque() : 0;
    case 24: return kind == Friction ? static_cast<b2FrictionJoint*>(joint)->GetMaxForce() : 0;
    default: return 0;
    }
}

void CPhysicsJoint::SetValue(int32_t property, float value)
{
    const float scale = world.pixelsToMetres;
    auto* revolute = kind == Revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    auto* wheel = kind == Wheel ? static_cast<b2WheelJoint*>(joint) : nullptr;
    auto* friction = kind == Friction ? static_cast<b2FrictionJoint*>(joint) : nullptr;
    // Properties without a case here, such as anchors, reactions and the joint angle, are
    // read-only, and writing them does nothing.
    switch (property) {
    case 7:
        if (!revolute && kind != Prismatic && !wheel) return;
        WakeBodies(joint);
        if (revolute) revolute->SetMotorSpeed(value);
        if (kind == Prismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
        if (wheel) wheel->SetMotorSpeed(value);
        return;
    case 10:
        if (revolute) revolute->SetMaxMotorTorque(value);
        if (wheel) wheel->SetMaxMotorTorque(value);
        return;
    case 14:
        if (kind == Prismatic) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
        return;
    case 15:
        if (kind != Distance) return;
        // The rigid joint holds the bodies at its shortest and longest lengths: all three move.
        static_cast<b2DistanceJoint*>(joint)->SetLength(value * scale);
        // Has to follow SetLength, because ApplySpring reads the new length back to set the
        // limits. A value of 100 pixels at a scale of 0.1 arrives as 10 m.
        ApplySpring();
        return;
    case 17:
    case 18:
        if (kind != Distance && kind != Wheel && kind != Weld) return;
        (property == 17 ? dampingRatio : frequency) = value;
        // Stiffness and damping are both derived from the pair, so changing either value
        // recomputes the whole spring. A ratio set while the frequency is 0 gives no damping yet,
        // but it is remembered and takes effect once a frequency is set.
        ApplySpring();
        return;
    case 19:
    case 20: {
        if (!revolute) return;
        // Only one limit changes per call and the other is read back, so the order of writes
        // matters. To move limits of 0 and 30 degrees to 40 and 60, the upper must be written
        // first; a lower limit of 40 would be refused against 30.
        const float lower = property == 19 ? value * std::numbers::pi_v<float> / 180.0f : revolute->GetLowerLimit();
        const float upper = property == 20 ? value * std::numbers::pi_v<float> / 180.0f : revolute->GetUpperLimit();
        // Written as a negation so that NaN is refused too. The library ends the process on
        // crossed limits, and a refused write leaves both as they were.
        if (!(lower <= upper)) {
            ScriptErrorText("lower <= upper ");
            return;
        }
        revolute->SetLimits(lower, upper);
        return;
    }
    case 21:
        // The switch arrives as a number: 1 turns the limit on, while 0.5 and below turn it off.
        if (revolute) revolute->EnableLimit(value > 0.5f);
        return;
    case 22:
        // The library raises a value below the joint's shortest length to that length.
        if (kind == Rope) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value * scale);
        return;
    case 23:
        // A refused value is reported and the joint keeps its previous maximum.
        if (friction && ValidMaximum(value, "b2IsValid(torque) && torque >= 0.0f")) friction->SetMaxTorque(value);
        return;
    case 24:
        if (friction && ValidMaximum(value, "b2IsValid(force) && force >= 0.0f")) friction->SetMaxForce(value);
        return;
    default:
        return;
    }
}
