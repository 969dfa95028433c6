// physics_world_draw_debug draws the current room's world for debugging; physics_draw_debug the
// calling instance's body and joints in the current draw colour.
#include "shell/physics/physics_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "motion/physics/physics_body.h"
#include "motion/physics/physics_debug_render.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "shell/game_builtins/game_builtin_support.h"

namespace {

// Reports the missing world itself, so callers only have to stop on null.
CPhysicsWorld* DebugWorld()
{
    CPhysicsWorld* world = CurrentRoom != nullptr ? CurrentRoom->physicsWorld : nullptr;
    if (world == nullptr) ScriptErrorText("The current room does not have a physics world representation");
    return world;
}

void F_PhysicsWorldDrawDebug(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = DebugWorld()) world->DrawDebug(ArgUInt32(args, 0));
}

// A missing world is reported as an error, but a caller that is not an instance, or has no body,
// just draws nothing.
void F_PhysicsDrawDebug(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue*)
{
    CPhysicsWorld* world = DebugWorld();
    const CInstance* instance = AsInstance(self);
    if (world == nullptr || instance == nullptr || instance->physicsObject == nullptr) return;
    // The instance holds its body through a base pointer, so it is cast to the Box2D type to reach
    // the library's body. The scale goes along because that body is measured in metres and the
    // room in pixels.
    PhysicsDebug_DrawBody(*static_cast<Box2DPhysicsObject*>(instance->physicsObject)->Library(), world->pixelsToMetres);
}

}  // namespace

// The last number is the count of script arguments: one for the value handed to DrawDebug, none
// for the instance's own body.
void PhysicsDebug_RegisterBuiltins()
{
    Builtin_Register("physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1);
    Builtin_Register("physics_draw_debug", F_PhysicsDrawDebug, 0);
}
