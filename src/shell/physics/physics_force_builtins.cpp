// The builtins that act on the calling instance's body: forces, impulses and torques, its mass,
// the density, friction and restitution of its fixtures by fixture id, removing fixtures, and
// testing whether its fixtures would overlap other instances' at a trial placement.
#include "shell/physics/physics_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "motion/physics/physics_body.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/variables/with_iterator.h"
#include "shell/game_builtins/game_builtin_support.h"

#include <algorithm>
#include <functional>
#include <numbers>

namespace {

constexpr const char* NoWorld = "The current room does not have a physics world representation";
// An instance with any of these flags is passed over when a target is walked, the same three that
// keep a script from binding a fixture to it.
constexpr uint32_t Unreachable = InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending | InstanceFlag_Deactivated;

// The calling instance's physics object, or null after reporting that it has none.
Box2DPhysicsObject* SelfBody(KWObjectBase* self)
{
    // Covers both a caller that is not an instance and an instance without a body; the script sees
    // the same message for either.
    const CInstance* instance = AsInstance(self);
    if (instance == nullptr || instance->physicsObject == nullptr) {
        ScriptErrorText("The instance does not have an associated physics representation");
        return nullptr;
    }
    return static_cast<Box2DPhysicsObject*>(instance->physicsObject);
}

// The current room's world, or null after reporting that there is none.
CPhysicsWorld* World(const char* missing = NoWorld)
{
    // The message is a parameter so that a builtin can report the missing world in its own words.
    CPhysicsWorld* world = CurrentRoom != nullptr ? CurrentRoom->physicsWorld : nullptr;
    if (world == nullptr) ScriptErrorText(missing);
    return world;
}

// The calling instance's body in the current room's world, or null after the report.
Box2DPhysicsObject* SelfBodyInWorld(KWObjectBase* self, float* scale)
{
    // The body is checked before the world, so a caller lacking both gets only the first report.
    // The scale is written only on success.
    Box2DPhysicsObject* body = SelfBody(self);
    if (body == nullptr) return nullptr;
    const CPhysicsWorld* world = World();
    if (world == nullptr) return nullptr;
    *scale = world->pixelsToMetres;
    return body;
}

// Reads two neighbouring arguments as x and y. With at 0, factor 0.1 and arguments 50 and 20 the
// result is (5, 2); the default factor of 1 leaves the values as given.
PhysicsVector ForceVector(const RValue* args, int32_t at, float factor = 1)
{
    return {ArgFloat(args, at) * factor, ArgFloat(args, at + 1) * factor};
}

// The first pair is the point of application, turned from pixels into metres; the second is the
// force and is not scaled. The final false marks the values as not local to the body.
void F_PhysicsApplyForce(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    float scale = 0;
    if (Box2DPhysicsObject* body = SelfBodyInWorld(self, &scale)) body->ApplyForce(ForceVector(args, 0, scale), ForceVector(args, 2), false);
}

// Arguments and scaling are those of physics_apply_force; only the body's method differs.
void F_PhysicsApplyImpulse(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    float scale = 0;
    if (Box2DPhysicsObject* body = SelfBodyInWorld(self, &scale))
        body->ApplyImpulse(ForceVector(args, 0, scale), ForceVector(args, 2), false);
}

// The final true has the body take the values in its own frame, so they turn with it. The point is
// still given in pixels.
void F_PhysicsApplyLocalForce(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    float scale = 0;
    if (Box2DPhysicsObject* body = SelfBodyInWorld(self, &scale)) body->ApplyForce(ForceVector(args, 0, scale), ForceVector(args, 2), true);
}

// The local counterpart of physics_apply_impulse, with the same scaling of the point alone.
void F_PhysicsApplyLocalImpulse(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    float scale = 0;
    if (Box2DPhysicsObject* body = SelfBodyInWorld(self, &scale))
        body->ApplyImpulse(ForceVector(args, 0, scale), ForceVector(args, 2), true);
}

// The scale is not used, but going through SelfBodyInWorld makes the call fail with a report when
// the room has no world.
void F_PhysicsApplyAngularImpulse(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    float scale = 0;
    if (Box2DPhysicsObject* body = SelfBodyInWorld(self, &scale)) body->ApplyAngularImpulse(ArgFloat(args, 0));
}

// Needs only the body, so unlike the angular impulse it does not check the current room for a
// world.
void F_PhysicsApplyTorque(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    if (Box2DPhysicsObject* body = SelfBody(self)) body->ApplyTorque(ArgFloat(args, 0));
}

// Only the middle pair is a position, so only it is turned into metres; the first and last
// arguments pass through unscaled.
void F_PhysicsMassProperties(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    float scale = 0;
    if (Box2DPhysicsObject* body = SelfBodyInWorld(self, &scale))
        body->SetMassProperties(ArgFloat(args, 0), ForceVector(args, 1, scale), ArgFloat(args, 3));
}

// Without a body the script gets the error report and then 0. The argument is the id of a fixture
// on the body, not of a description made by physics_fixture_create being edited.
void F_PhysicsGetDensity(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const Box2DPhysicsObject* body = SelfBody(self);
    result = RValue_Real(body != nullptr ? body->GetDensity(ArgInt32(args, 0)) : 0);
}

// Answers 0 after the report when there is no body, as the density and restitution getters do.
void F_PhysicsGetFriction(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const Box2DPhysicsObject* body = SelfBody(self);
    result = RValue_Real(body != nullptr ? body->GetFriction(ArgInt32(args, 0)) : 0);
}

void F_PhysicsGetRestitution(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const Box2DPhysicsObject* body = SelfBody(self);
    result = RValue_Real(body != nullptr ? body->GetRestitution(ArgInt32(args, 0)) : 0);
}

// The result is set before the body is looked up, so it is 0 whether or not the change could be
// made. This alters the live body, while physics_fixture_set_density alters only the description.
void F_PhysicsSetDensity(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    if (Box2DPhysicsObject* body = SelfBody(self)) body->SetDensity(ArgInt32(args, 0), ArgFloat(args, 1));
}

void F_PhysicsSetFriction(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    // Friction is held at 0 or above, the same rule physics_fixture_set_friction applies; density
    // and restitution are passed on unchecked.
    if (Box2DPhysicsObject* body = SelfBody(self)) body->SetFriction(ArgInt32(args, 0), std::max(0.0f, ArgFloat(args, 1)));
}

void F_PhysicsSetRestitution(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    if (Box2DPhysicsObject* body = SelfBody(self)) body->SetRestitution(ArgInt32(args, 0), ArgFloat(args, 1));
}

// Visits every live instance of the target with a body, last to first, with self as self and
// other, until visit answers false.
void ForEachBodyOfTarget(const RValue& target, KWObjectBase* self, const std::function<bool(CInstance*)>& visit)
{
    WithIterator iterator;
    KWObjectBase* visited = self;
    KWObjectBase* other = self;
    if (WithIterator_Begin(&iterator, &visited, &other, &target) > 0) {
        do {
            CInstance* instance = AsInstance(visited);
            // Skipped entries still move on, because continue goes to the loop's condition. The
            // test on physicsObject is what lets the visitors use the body without checking it.
            if (instance == nullptr || (instance->flags & Unreachable) || instance->physicsObject == nullptr) continue;
            // Leaves only the loop, so the iteration is still ended below.
            if (!visit(instance)) break;
        } while (WithIterator_Next(&iterator, &visited));
    }
    WithIterator_End(&iterator, &visited, &other);
}

// Answers 1 or 0 from the last body visited, since each visit overwrites the value, and -1 when
// there is no world or no body was visited.
void F_PhysicsRemoveFixture(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(-1);
    if (World("Cannot bind a fixture if no physics world exists for the current room") == nullptr) return;
    const int32_t id = ArgInt32(args, 1);
    int32_t removed = -1;
    ForEachBodyOfTarget(args[0], self, [id, &removed](CInstance* instance) {
        removed = static_cast<Box2DPhysicsObject*>(instance->physicsObject)->RemoveFixture(id) ? 1 : 0;
        // Always true, so the fixture is looked for on each body of the target and not just on the
        // first that has it.
        return true;
    });
    result = RValue_Real(removed);
}

// The angle is the library's, clockwise on screen like phy_rotation; object -1 is the caller.
void F_PhysicsTestOverlap(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(0);
    float scale = 0;
    // Called for its checks as much as for the scale: once it succeeds, the caller is an instance
    // with a body, so the next line can use both without testing them.
    if (SelfBodyInWorld(self, &scale) == nullptr) return;
    const CPhysicsObject* trial = AsInstance(self)->physicsObject;
    const PhysicsVector position{ArgFloat(args, 0) * scale, ArgFloat(args, 1) * scale};
    // Degrees to radians with no change of sign: 90 becomes about 1.5708.
    const float angle = ArgFloat(args, 2) * std::numbers::pi_v<float> / 180.0f;
    bool overlap = false;
    // The caller's body is tried at the given placement against one body at a time, and false
    // stops the walk at the first overlap. A target with no bodies leaves the answer at 0.
    ForEachBodyOfTarget(args[3], self, [&](CInstance* instance) {
        overlap = CPhysicsWorld::TestOverlap(trial, instance->physicsObject, position, angle);
        return !overlap;
    });
    result = RValue_Real(overlap ? 1 : 0);
}

}  // namespace

// The last number must cover the highest argument index a function reads: physics_mass_properties
// reads 0 to 3, so 4. The body is never an argument, since these builtins take it from the calling
// instance.
void PhysicsForce_RegisterBuiltins()
{
    Builtin_Register("physics_apply_force", F_PhysicsApplyForce, 4);
    Builtin_Register("physics_apply_impulse", F_PhysicsApplyImpulse, 4);
    Builtin_Register("physics_apply_local_force", F_PhysicsApplyLocalForce, 4);
    Builtin_Register("physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4);
    Builtin_Register("physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1);
    Builtin_Register("physics_apply_torque", F_PhysicsApplyTorque, 1);
    Builtin_Register("physics_mass_properties", F_PhysicsMassProperties, 4);
    Builtin_Register("physics_get_density", F_PhysicsGetDensity, 1);
    Builtin_Register("physics_get_friction", F_PhysicsGetFriction, 1);
    Builtin_Register("physics_get_restitution", F_PhysicsGetRestitution, 1);
    Builtin_Register("physics_set_density", F_PhysicsSetDensity, 2);
    Builtin_Register("physics_set_friction", F_PhysicsSetFriction, 2);
    Builtin_Register("physics_set_restitution", F_PhysicsSetRestitution, 2);
    Builtin_Register("physics_remove_fixture", F_PhysicsRemoveFixture, 2);
    Builtin_Register("physics_test_overlap", F_PhysicsTestOverlap, 4);
}
