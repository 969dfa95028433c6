// The physics_joint_* builtins: joints between the bodies of two instances of the current room's
// world, made through the world's joint makers, read and changed by property number, and deleted.
#include "shell/physics/physics_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "motion/physics/physics_body.h"
#include "motion/physics/physics_joint.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/game_builtins/game_builtin_support.h"

namespace {

// Every create builtin takes the same path: CreateJoint puts -1 in the result, FindBodies turns
// the first two arguments into two bodies of the current room's world, and a small lambda reads
// the remaining arguments and calls the matching maker of that world. The builtins that work on an
// existing joint look it up by number instead, so they need no instances, and only deletion goes
// back through the current room. Failures are reported as script errors, after which the builtin
// returns without touching the world. This text is shared by the create path and by deletion.
constexpr const char* NoJointWorld = "The current room does not have a physics world representation";

// -1 self, -2 other, an object index the first instance of that object, else an instance id;
// destroyed and deactivated instances are found too.
CInstance* Physics_FindInstance(int32_t target, KWObjectBase* self, KWObjectBase* other)
{
    // The two special targets are tested before the ranges, since both are negative and would
    // otherwise fall through to the lookup by instance id.
    if (target == Target_Self) return AsInstance(self);
    if (target == Target_Other) return AsInstance(other);
    // Object indexes and instance ids share one number space, split at 100000: 42 is taken as an
    // object, while 100005 goes to Instance_FindById below, as does any other negative number.
    if (target >= 0 && target < 100000) {
        const CObjectDef* object = ObjectHash_Find(target);
        // Only the head of the object's list is used, so an object with several instances yields
        // just one of them. An unknown object and one without instances both give null, which
        // FindBodies reports.
        return object != nullptr && object->instances.head != nullptr ? object->instances.head->payload : nullptr;
    }
    return Instance_FindById(target);
}

// The bodies of the two instances that the first two arguments name, in the current room's
// world; false after the report of what is missing.
struct JointBodies {
    // The three pointers are meant to be read only after FindBodies has returned true. It fills
    // them before its last check, so a false result can leave them set.
    CPhysicsWorld* world = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
};

// The checks run from the instances to their physics objects, then to the room's world, and last
// to the world that each body belongs to. The first check that fails makes the one report, so a
// script never gets two errors for one call.
bool FindBodies(const RValue* args, KWObjectBase* self, KWObjectBase* other, const char* missing, JointBodies* bodies)
{
    const int32_t first = ArgInt32(args, 0);
    const int32_t second = ArgInt32(args, 1);
    CInstance* a = Physics_FindInstance(first, self, other);
    CInstance* b = Physics_FindInstance(second, self, other);
    if (a == nullptr || b == nullptr) {
        // The number printed is the argument as the script gave it, not a resolved id. When both
        // instances are missing, only the first is named.
        ScriptError("Unable to find instance: %d", a == nullptr ? first : second);
        return false;
    }
    CPhysicsWorld* world = CurrentRoom != nullptr ? CurrentRoom->physicsWorld : nullptr;
    if (a->physicsObject == nullptr || b->physicsObject == nullptr) {
        // Without a world the lack of a physics object is only a consequence, so the report names
        // the room and not the instance.
        ScriptErrorText(world == nullptr ? NoJointWorld : missing);
        return false;
    }
    // Reached when both instances do have physics objects but the current room has no world to
    // join them in.
    if (world == nullptr) {
        ScriptErrorText(NoJointWorld);
        return false;
    }
    bodies->world = world;
    // The cast is not checked at run time: it relies on physicsObject pointing to a
    // Box2DPhysicsObject. The null tests above must come first, because Library() is called
    // through the pointer.
    bodies->a = static_cast<Box2DPhysicsObject*>(a->physicsObject)->Library();
    bodies->b = static_cast<Box2DPhysicsObject*>(b->physicsObject)->Library();
    // A body kept by a stored room's world cannot be joined to this world's.
    if (bodies->a->GetWorld() != &world->Library() || bodies->b->GetWorld() != &world->Library()) {
        // A body of another world gets the same message as an instance with no body at all.
        ScriptErrorText(missing);
        return false;
    }
    return true;
}

// Reads two neighbouring arguments, so Point(args, 2) takes 2 and 3 and the next free index is 4.
// The values are passed on unscaled, unlike in the particle builtins, which multiply by
// pixelsToMetres before they call the world.
PhysicsVector Point(const RValue* args, int32_t at) { return {ArgFloat(args, at), ArgFloat(args, at + 1)}; }

// The result of `make` over the two instances' bodies, or -1 after the report of what is missing.
template <typename Make>
void CreateJoint(RValue& result, const RValue* args, KWObjectBase* self, KWObjectBase* other, const char* missing, Make make)
{
    // Set before anything can fail, so that each early exit leaves -1 as the script's result.
    result = RValue_Real(-1);
    JointBodies bodies;
    // `make` runs only once both bodies are known to belong to this world, so the lambdas need no
    // checks of their own for them.
    if (FindBodies(args, self, other, missing, &bodies)) result = RValue_Real(make(*bodies.world, bodies.a, bodies.b));
}

// After the two instances come two points at 2 to 5 and a flag at 6. The lambda captures the args
// pointer by value, which is enough because CreateJoint calls it before returning.
void F_PhysicsJointDistanceCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_joint_distance_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    return world.CreateDistanceJoint(a, b, Point(args, 2), Point(args, 4), ArgBool(args, 6));
                });
}

void F_PhysicsJointRopeCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_rope_distance_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    return world.CreateRopeJoint(a, b, Point(args, 2), Point(args, 4), ArgFloat(args, 6), ArgBool(args, 7));
                });
}

// One point at 2 and 3, then two numbers, a flag, two more numbers and two flags, which ends at
// index 10.
void F_PhysicsJointRevoluteCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_joint_revolute_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    return world.CreateRevoluteJoint(a, b, Point(args, 2), ArgFloat(args, 4), ArgFloat(args, 5),
                                                     ArgBool(args, 6), ArgFloat(args, 7), ArgFloat(args, 8), ArgBool(args, 9),
                                                     ArgBool(args, 10));
                });
}

void F_PhysicsJointPrismaticCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_joint_prismatic_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    return world.CreatePrismaticJoint(a, b, Point(args, 2), Point(args, 4), ArgFloat(args, 6),
                                                      ArgFloat(args, 7), ArgBool(args, 8), ArgFloat(args, 9),
                                                      ArgFloat(args, 10), ArgBool(args, 11), ArgBool(args, 12));
                });
}

// Four points fill arguments 2 to 9, so the number and the flag that follow sit at 10 and 11.
void F_PhysicsJointPulleyCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_joint_pulley_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    return world.CreatePulleyJoint(a, b, Point(args, 2), Point(args, 4), Point(args, 6), Point(args, 8),
                                                   ArgFloat(args, 10), ArgBool(args, 11));
                });
}

// Arguments 2 and 3 are the numbers of joints that must already exist, so a script has to create
// those two before the gear.
void F_PhysicsJointGearCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_joint_gear_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    const CPhysicsJoint* first = PhysicsJoint_Find(ArgInt32(args, 2));
                    const CPhysicsJoint* second = PhysicsJoint_Find(ArgInt32(args, 3));
                    if (first == nullptr || second == nullptr) {
                        ScriptErrorText("A joint does not exist");
                        // Both returns of the lambda must deduce the same type, so this plain int
                        // has to match what CreateGearJoint returns.
                        return -1;
                    }
                    return world.CreateGearJoint(a, b, *first, *second, ArgFloat(args, 4));
                });
}

void F_PhysicsJointWeldCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_joint_weld_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    return world.CreateWeldJoint(a, b, Point(args, 2), ArgFloat(args, 4), ArgFloat(args, 5), ArgFloat(args, 6),
                                                 ArgBool(args, 7));
                });
}

void F_PhysicsJointWheelCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_joint_wheel_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    return world.CreateWheelJoint(a, b, Point(args, 2), Point(args, 4), ArgBool(args, 6), ArgFloat(args, 7),
                                                  ArgFloat(args, 8), ArgFloat(args, 9), ArgFloat(args, 10), ArgBool(args, 11));
                });
}

void F_PhysicsJointFrictionCreate(RValue& result, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    CreateJoint(result, args, self, other,
                "physics_joint_friction_create: An instance does not have an associated physics representation",
                [args](CPhysicsWorld& world, b2Body* a, b2Body* b) {
                    return world.CreateFrictionJoint(a, b, Point(args, 2), ArgFloat(args, 4), ArgFloat(args, 5),
                                                     ArgBool(args, 6));
                });
}

// The joint the first argument names, or null after reporting that there is none.
CPhysicsJoint* JointArg(const RValue* args)
{
    // The lookup takes only the joint's number, so reading or changing a joint does not depend on
    // the current room having a world.
    CPhysicsJoint* joint = PhysicsJoint_Find(ArgInt32(args, 0));
    if (joint == nullptr) ScriptErrorText("A joint does not exist");
    return joint;
}

void F_PhysicsJointEnableMotor(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsJoint* joint = JointArg(args)) joint->EnableMotor(ArgBool(args, 1));
}

void F_PhysicsJointGetValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CPhysicsJoint* joint = JointArg(args);
    // An unknown joint gives 0 after the error, which the result alone cannot tell from a property
    // whose value is 0.
    result = RValue_Real(joint != nullptr ? joint->GetValue(ArgInt32(args, 1)) : 0);
}

void F_PhysicsJointSetValue(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsJoint* joint = JointArg(args)) joint->SetValue(ArgInt32(args, 1), ArgFloat(args, 2));
}

void F_PhysicsJointDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Deletion belongs to the world, so it is checked here first. The number is then handed over
    // as it is, without the lookup and report of JointArg.
    if (CurrentRoom == nullptr || CurrentRoom->physicsWorld == nullptr) {
        ScriptErrorText(NoJointWorld);
        return;
    }
    CurrentRoom->physicsWorld->DeleteJoint(ArgInt32(args, 0));
}

}  // namespace

void PhysicsJoint_RegisterBuiltins()
{
    // The last argument is the argument count, which must stay one above the highest index the
    // function reads: revolute reads up to 10 and is registered with 11.
    Builtin_Register("physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7);
    Builtin_Register("physics_joint_rope_create", F_PhysicsJointRopeCreate, 8);
    Builtin_Register("physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11);
    Builtin_Register("physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13);
    Builtin_Register("physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12);
    Builtin_Register("physics_joint_gear_create", F_PhysicsJointGearCreate, 5);
    Builtin_Register("physics_joint_weld_create", F_PhysicsJointWeldCreate, 8);
    Builtin_Register("physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12);
    Builtin_Register("physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7);
    Builtin_Register("physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2);
    Builtin_Register("physics_joint_get_value", F_PhysicsJointGetValue, 2);
    Builtin_Register("physics_joint_set_value", F_PhysicsJointSetValue, 3);
    Builtin_Register("physics_joint_delete", F_PhysicsJointDelete, 1);
}
