// The physics_fixture_* builtins: fixture descriptions built by scripts, shaped in pixels (turned
// into metres by the current room's scale) and bound to instances.
#include "shell/physics/physics_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "motion/physics/physics_fixture.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "shell/physics/physics_bodies.h"

#include <algorithm>

namespace {

// The fixture the first argument names, or null after reporting that there is none.
CPhysicsFixture* FixtureArg(const RValue* args)
{
    // The id is always the first argument, so the setters below read their own values from index 1
    // on.
    CPhysicsFixture* fixture = PhysicsFixture_Find(ArgInt32(args, 0));
    if (fixture == nullptr) ScriptErrorText("The physics fixture does not exist");
    return fixture;
}

// The current room's scale, or false after reporting that the room has no world.
bool WorldScale(float* scale)
{
    // The scale is read when a shape or point is set, so a fixture keeps the metres it was given
    // then, and a later room with another scale does not resize it. On failure the caller's
    // variable is left untouched.
    if (CurrentRoom == nullptr || CurrentRoom->physicsWorld == nullptr) {
        ScriptErrorText("The current room does not have a physics world representation");
        return false;
    }
    *scale = CurrentRoom->physicsWorld->pixelsToMetres;
    return true;
}

// Scripts hold only the id, as a real; the other builtins look the fixture up by it on each call.
void F_PhysicsFixtureCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(PhysicsFixture_Create()->id);
}

// Takes no value besides the id and can only turn the setting on.
void F_PhysicsFixtureSetKinematic(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->kinematic = true;
}

// Affects bodies bound afterwards through this description; the value is only stored here, as with
// the other plain setters.
void F_PhysicsFixtureSetAwake(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->awake = ArgBool(args, 1);
}

// The density is stored as given, with no pixel scaling, although the shape it applies to is held
// in metres.
void F_PhysicsFixtureSetDensity(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->density = ArgFloat(args, 1);
}

void F_PhysicsFixtureSetRestitution(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->restitution = ArgFloat(args, 1);
}

void F_PhysicsFixtureSetFriction(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // A negative friction becomes 0. With the 0 as the first argument of std::max a NaN becomes 0
    // as well, since the comparison is false and the first argument is returned.
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->friction = std::max(0.0f, ArgFloat(args, 1));
}

void F_PhysicsFixtureSetCollisionGroup(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The group is kept in 16 bits. In Box2D fixtures sharing a positive group always collide and
    // those sharing a negative one never do, so the sign matters as much as the number.
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->group = int16_t(ArgInt32(args, 1));
}

void F_PhysicsFixtureSetSensor(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->sensor = ArgBool(args, 1);
}

void F_PhysicsFixtureSetLinearDamping(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->linearDamping = ArgFloat(args, 1);
}

void F_PhysicsFixtureSetAngularDamping(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->angularDamping = ArgFloat(args, 1);
}

void F_PhysicsFixtureSetCircleShape(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    float scale = 0;
    // The scale is asked for only when the fixture exists, so a call reports one error at most. A
    // radius of 32 pixels at 0.1 metres a pixel is stored as 3.2.
    if (fixture != nullptr && WorldScale(&scale)) fixture->SetCircleShape(ArgFloat(args, 1) * scale);
}

// Both sizes go from pixels to metres by the same factor, so the proportions of the box are kept.
void F_PhysicsFixtureSetBoxShape(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    float scale = 0;
    if (fixture != nullptr && WorldScale(&scale)) fixture->SetBoxShape(ArgFloat(args, 1) * scale, ArgFloat(args, 2) * scale);
}

// Arguments 1 to 4 are the x and y of one end and then of the other, all in pixels.
void F_PhysicsFixtureSetEdgeShape(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    float scale = 0;
    if (fixture == nullptr || !WorldScale(&scale)) return;
    fixture->SetEdgeShape(ArgFloat(args, 1) * scale, ArgFloat(args, 2) * scale, ArgFloat(args, 3) * scale,
                          ArgFloat(args, 4) * scale);
}

// Only selects the kind of shape. The points follow one at a time through
// physics_fixture_add_point, and that is where a world becomes necessary.
void F_PhysicsFixtureSetPolygonShape(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->SetPolygonShape();
}

// Needs no world either, since no length is passed; the flag goes straight to the fixture.
void F_PhysicsFixtureSetChainShape(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsFixture* fixture = FixtureArg(args)) fixture->SetChainShape(ArgBool(args, 1));
}

// The shape kind must have been chosen first, because the fixture itself decides whether it takes
// the point. A refusal comes back as false and is reported here.
void F_PhysicsFixtureAddPoint(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CPhysicsFixture* fixture = FixtureArg(args);
    float scale = 0;
    if (fixture == nullptr || !WorldScale(&scale)) return;
    if (!fixture->AddPoint(ArgFloat(args, 1) * scale, ArgFloat(args, 2) * scale))
        ScriptErrorText("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// The target is handed over as the raw value because the with iterator resolves it, so it may
// stand for several instances. The script gets the id of the last bind, or -1.
void F_PhysicsFixtureBind(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Physics_BindFixtureToTarget(ArgInt32(args, 0), args[1], self, {0, 0}));
}

void F_PhysicsFixtureBindExt(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    // The offset is left in pixels, as it is for bodies made from an object's settings; no scale
    // is applied on the way to the world.
    const PhysicsVector offset{ArgFloat(args, 2), ArgFloat(args, 3)};
    result = RValue_Real(Physics_BindFixtureToTarget(ArgInt32(args, 0), args[1], self, offset));
}

// Deletes by id directly instead of looking the fixture up first, and takes the false result as
// the sign that it did not exist.
void F_PhysicsFixtureDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (!PhysicsFixture_Delete(ArgInt32(args, 0))) ScriptErrorText("The physics fixture does not exist");
}

}  // namespace

// The last number counts the fixture id too: an edge takes the id and four coordinates, so 5. It
// has to cover the highest index the function reads from args.
void PhysicsFixture_RegisterBuiltins()
{
    Builtin_Register("physics_fixture_create", F_PhysicsFixtureCreate, 0);
    Builtin_Register("physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1);
    Builtin_Register("physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2);
    Builtin_Register("physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2);
    Builtin_Register("physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2);
    Builtin_Register("physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2);
    Builtin_Register("physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2);
    Builtin_Register("physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2);
    Builtin_Register("physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2);
    Builtin_Register("physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2);
    Builtin_Register("physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2);
    Builtin_Register("physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3);
    Builtin_Register("physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5);
    Builtin_Register("physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1);
    Builtin_Register("physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2);
    Builtin_Register("physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3);
    Builtin_Register("physics_fixture_bind", F_PhysicsFixtureBind, 2);
    Builtin_Register("physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4);
    Builtin_Register("physics_fixture_delete", F_PhysicsFixtureDelete, 1);
}
