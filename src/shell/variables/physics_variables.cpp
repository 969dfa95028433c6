/*
 * Translates between the numbers scripts use and the state of a physics body: angles go between
 * degrees and radians, positions and velocities are scaled by the world's pixelsToMetres, and
 * per-step speeds also take the game speed into account. The table pairs names with accessors
 * built from a few templates, which do the lookups and refusals and take the arithmetic as a
 * template argument. For the body's own properties, a read without a body answers undefined and
 * succeeds, while a write raises a script error and returns false. Nothing is cached: an access
 * looks up what it needs of room, world, body and speed anew.
 */
#include "shell/variables/physics_variables.h"

#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "shell/frame/game_speed_timer.h"
#include "shell/variables/variable_conversions.h"
#include "shell/variables/variable_registration.h"

#include <cmath>
#include <numbers>

namespace {

// Degrees and radians convert with pi as a 32-bit float, as the body's angles are.
constexpr float DegreesPerRadian = 180.0f / std::numbers::pi_v<float>;

PhysicsBody* BodyOf(const CInstance* self)
{
    // Null covers both an instance without a physics object and a physics object without a body,
    // so callers need only the one test.
    return self->physicsObject != nullptr ? self->physicsObject->body : nullptr;
}

// Null means either no room or a room without a physics world. SetInWorld tests the room
// separately because it treats the two cases differently.
CPhysicsWorld* RoomPhysicsWorld() { return CurrentRoom != nullptr ? CurrentRoom->physicsWorld : nullptr; }

// The older branch reads CurrentRoom without a test, so a room must exist before this is called.
// Both callers ensure it: a non-null world from RoomPhysicsWorld already implies a room.
float GameSpeedNow() { return NewRuntime ? float(GameSpeed.GetFPS()) : float(CurrentRoom->speed); }

// Returning true marks the read as answered, with undefined as its value; ReportNoPhysicsObject is
// the counterpart for writes and returns false.
bool AnswerUndefined(RValue* result)
{
    *result = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    return true;
}

bool ReportNoPhysicsObject(const CInstance* self)
{
    const CObjectDef* definition = self->objectDefinition;
    // A null pointer for %s would be undefined behaviour, so a missing definition or name is
    // replaced by an empty text.
    ScriptError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
                definition != nullptr && definition->name != nullptr ? definition->name : "");
    return false;
}

// Getters of the body alone.
template <float (*Read)(const PhysicsBody&)>
bool GetBody(CInstance* self, int32_t, RValue* result)
{
    // No world is looked up, because these values do not depend on the pixel scale.
    const PhysicsBody* body = BodyOf(self);
    return body != nullptr ? AnswerReal(result, Read(*body)) : AnswerUndefined(result);
}

// Getters that need the world's scale: Read gets the body, the scale and the game speed.
template <float (*Read)(const CInstance&, const PhysicsBody&, float scale, float speed)>
bool GetInWorld(CInstance* self, int32_t, RValue* result)
{
    const CPhysicsWorld* world = RoomPhysicsWorld();
    const PhysicsBody* body = BodyOf(self);
    // This test must come before GameSpeedNow, which relies on the room that a non-null world
    // implies.
    if (world == nullptr || body == nullptr) return AnswerUndefined(result);
    return AnswerReal(result, Read(*self, *body, world->pixelsToMetres, GameSpeedNow()));
}

// Setters that need only the physics object.
template <void (*Apply)(PhysicsBody&, const RValue*)>
bool SetBody(CInstance* self, int32_t, RValue* value)
{
    PhysicsBody* body = BodyOf(self);
    if (body == nullptr) return ReportNoPhysicsObject(self);
    // The raw value is passed on because the setters read it in different ways: angles and damping
    // as a narrowed number, flags through AboveOneHalf.
    Apply(*body, value);
    return true;
}

// Setters in room units: nothing without a room, refused without a world or a physics object.
template <void (*Apply)(PhysicsBody&, float number, float scale, float speed)>
bool SetInWorld(CInstance* self, int32_t, RValue* value)
{
    // Without a room the value is dropped and the write still counts as done, so no script error
    // is raised.
    if (CurrentRoom == nullptr) return true;
    const CPhysicsWorld* world = RoomPhysicsWorld();
    if (world == nullptr) {
        ScriptError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    PhysicsBody* body = BodyOf(self);
    if (body == nullptr) return ReportNoPhysicsObject(self);
    // The number is narrowed once here, so the setters do only 32-bit float arithmetic.
    Apply(*body, NarrowedValue(value), world->pixelsToMetres, GameSpeedNow());
    return true;
}

// The order must match Names in GetContact, which is indexed by the enumerator's value.
enum class ContactPart { PointX, PointY, NormalX, NormalY };

template <ContactPart Part>
bool GetContact(CInstance* self, int32_t index, RValue* result)
{
    static constexpr const char* Names[] = {"phy_collision_x", "phy_collision_y", "phy_col_normal_x",
                                            "phy_col_normal_y"};
    // Tested before the index, so a negative index without a room answers undefined instead of
    // raising an error.
    if (CurrentRoom == nullptr) return AnswerUndefined(result);
    // Only the lower bound is checked here; an index the world has no contact for comes back as
    // false from the lookup below.
    if (index < 0) {
        ScriptError("Invalid index passed to %s %d", Names[int(Part)], index);
        return false;
    }
    const CPhysicsWorld* world = RoomPhysicsWorld();
    if (world == nullptr) return AnswerUndefined(result);
    PhysicsVector answer{};
    // Part is fixed in each instantiation: it first selects point or normal, then x or y of the
    // vector. The component is passed on as the world gives it, with no scaling here.
    const bool found = Part == ContactPart::PointX || Part == ContactPart::PointY
                           ? world->GetCollisionPoint(self, index, &answer)
                           : world->GetCollisionNormal(self, index, &answer);
    // With no such contact, result stays as the caller passed it and the read still returns true.
    if (!found) return true;
    return AnswerReal(result, Part == ContactPart::PointX || Part == ContactPart::NormalX ? answer.x : answer.y);
}

bool GetCollisionPoints(CInstance* self, int32_t, RValue* result)
{
    const CPhysicsWorld* world = RoomPhysicsWorld();
    if (world == nullptr || BodyOf(self) == nullptr) return AnswerUndefined(result);
    return AnswerReal(result, world->GetCollisionPointCount(self));
}

// Converts a velocity in world units to pixels per step. With velocity 30, scale 0.125 and game
// speed 60, 30 / 0.125 is 240 pixels per second, and 240 / 60 gives 4. The phy_speed_x setter
// reverses it: 4 * 0.125 * 60 is 30 again.
float SpeedX(const CInstance&, const PhysicsBody& body, float scale, float speed)
{
    return body.LinearVelocity().x / scale / speed;
}

float SpeedY(const CInstance&, const PhysicsBody& body, float scale, float speed)
{
    return body.LinearVelocity().y / scale / speed;
}

// Moves the inertia from the centre of mass to the body's origin by the parallel axis theorem,
// adding mass times squared distance. A mass of 2 with its local centre at (3, 4) adds 2 * 25 =
// 50. The result stays in world units.
float Inertia(const PhysicsBody& body)
{
    const PhysicsVector centre = body.LocalCentre();
    return body.CentralInertia() + body.Mass() * (centre.x * centre.x + centre.y * centre.y);
}

float TypeIs(const PhysicsBody& body, int32_t type) { return body.Type() == type ? 1.0f : 0.0f; }

constexpr BuiltinVarSetter PhysicsReadOnly = nullptr;

// Rows are registered in this order. A setter for one component passes the other one back
// unchanged, because the body takes position and velocity as whole vectors. Writing 90 to
// phy_rotation stores 90 * pi / 180, about 1.571 radians, and reading multiplies by about 57.3 to
// return to 90. Flags turn on only above one half, so 0.5 is off and 0.6 is on.
const VariableEntry PhysicsVariables[] = {
    {"phy_rotation", GetBody<[](const PhysicsBody& b) { return b.Angle() * DegreesPerRadian; }>,
     SetBody<[](PhysicsBody& b, const RValue* v) { b.SetAngle(NarrowedValue(v) * std::numbers::pi_v<float> / 180.0f); }>},
    {"phy_position_x", GetInWorld<[](const CInstance&, const PhysicsBody& b, float s, float) { return b.Position().x / s; }>,
     SetInWorld<[](PhysicsBody& b, float n, float s, float) { b.SetPosition({n * s, b.Position().y}); }>},
    {"phy_position_y", GetInWorld<[](const CInstance&, const PhysicsBody& b, float s, float) { return b.Position().y / s; }>,
     SetInWorld<[](PhysicsBody& b, float n, float s, float) { b.SetPosition({b.Position().x, n * s}); }>},
    {"phy_angular_velocity", GetBody<[](const PhysicsBody& b) { return b.AngularVelocity() * DegreesPerRadian; }>,
     SetBody<[](PhysicsBody& b, const RValue* v) { b.SetAngularVelocity(NarrowedValue(v) * std::numbers::pi_v<float> / 180.0f); }>},
    {"phy_linear_velocity_x",
     GetInWorld<[](const CInstance&, const PhysicsBody& b, float s, float) { return b.LinearVelocity().x / s; }>,
     SetInWorld<[](PhysicsBody& b, float n, float s, float) { b.SetLinearVelocity({n * s, b.LinearVelocity().y}); }>},
    {"phy_linear_velocity_y",
     GetInWorld<[](const CInstance&, const PhysicsBody& b, float s, float) { return b.LinearVelocity().y / s; }>,
     SetInWorld<[](PhysicsBody& b, float n, float s, float) { b.SetLinearVelocity({b.LinearVelocity().x, n * s}); }>},
    {"phy_speed_x", GetInWorld<SpeedX>,
     SetInWorld<[](PhysicsBody& b, float n, float s, float f) { b.SetLinearVelocity({n * s * f, b.LinearVelocity().y}); }>},
    {"phy_speed_y", GetInWorld<SpeedY>,
     SetInWorld<[](PhysicsBody& b, float n, float s, float f) { b.SetLinearVelocity({b.LinearVelocity().x, n * s * f}); }>},
    {"phy_angular_damping", GetBody<[](const PhysicsBody& b) { return b.AngularDamping(); }>,
     SetBody<[](PhysicsBody& b, const RValue* v) { b.SetAngularDamping(NarrowedValue(v)); }>},
    {"phy_linear_damping", GetBody<[](const PhysicsBody& b) { return b.LinearDamping(); }>,
     SetBody<[](PhysicsBody& b, const RValue* v) { b.SetLinearDamping(NarrowedValue(v)); }>},
    {"phy_bullet", GetBody<[](const PhysicsBody& b) { return b.IsBullet() ? 1.0f : 0.0f; }>,
     SetBody<[](PhysicsBody& b, const RValue* v) { b.SetBullet(AboveOneHalf(v)); }>},
    {"phy_fixed_rotation", GetBody<[](const PhysicsBody& b) { return b.IsFixedRotation() ? 1.0f : 0.0f; }>,
     SetBody<[](PhysicsBody& b, const RValue* v) { b.SetFixedRotation(AboveOneHalf(v)); }>},
    {"phy_active", GetBody<[](const PhysicsBody& b) { return b.IsEnabled() ? 1.0f : 0.0f; }>,
     SetBody<[](PhysicsBody& b, const RValue* v) { b.SetEnabled(AboveOneHalf(v)); }>},
    {"phy_mass", GetBody<[](const PhysicsBody& b) { return b.Mass(); }>, PhysicsReadOnly},
    {"phy_inertia", GetBody<Inertia>, PhysicsReadOnly},
    {"phy_com_x", GetInWorld<[](const CInstance&, const PhysicsBody& b, float s, float) { return b.WorldCentre().x / s; }>,
     PhysicsReadOnly},
    {"phy_com_y", GetInWorld<[](const CInstance&, const PhysicsBody& b, float s, float) { return b.WorldCentre().y / s; }>,
     PhysicsReadOnly},
    {"phy_speed",
     GetInWorld<[](const CInstance& i, const PhysicsBody& b, float s, float f) {
         // The length of the per-step velocity: components 3 and 4 give 5. It has no sign or
         // direction.
         return std::sqrt(SpeedX(i, b, s, f) * SpeedX(i, b, s, f) + SpeedY(i, b, s, f) * SpeedY(i, b, s, f));
     }>,
     PhysicsReadOnly},
    {"phy_dynamic", GetBody<[](const PhysicsBody& b) { return TypeIs(b, PhysicsBody::Dynamic); }>, PhysicsReadOnly},
    {"phy_kinematic", GetBody<[](const PhysicsBody& b) { return TypeIs(b, PhysicsBody::Kinematic); }>, PhysicsReadOnly},
    {"phy_sleeping", GetBody<[](const PhysicsBody& b) { return b.IsAwake() ? 0.0f : 1.0f; }>, PhysicsReadOnly},
    {"phy_position_xprevious",
     GetInWorld<[](const CInstance& i, const PhysicsBody&, float s, float) {
         // The previous position is kept on the physics object, not on the body. GetInWorld has
         // already found a body, which proves that physicsObject is not null.
         return i.physicsObject->previousPosition.x / s;
     }>,
     PhysicsReadOnly},
    {"phy_position_yprevious",
     GetInWorld<[](const CInstance& i, const PhysicsBody&, float s, float) {
         return i.physicsObject->previousPosition.y / s;
     }>,
     PhysicsReadOnly},
    {"phy_collision_points", GetCollisionPoints, PhysicsReadOnly},
    {"phy_collision_x", GetContact<ContactPart::PointX>, PhysicsReadOnly},
    {"phy_collision_y", GetContact<ContactPart::PointY>, PhysicsReadOnly},
    {"phy_col_normal_x", GetContact<ContactPart::NormalX>, PhysicsReadOnly},
    {"phy_col_normal_y", GetContact<ContactPart::NormalY>, PhysicsReadOnly},
};

}  // namespace

void PhysicsVariables_Register() { RegisterVariables(PhysicsVariables); }
