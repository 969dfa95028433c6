// The builtins that give the current room a physics world and configure it.
#include "shell/physics/physics_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/room.h"
#include "shell/frame/game_speed_timer.h"

namespace {

constexpr const char* NoRoom = "No room is available to create a physics world for";

int32_t CurrentUpdateSpeed()
{
    if (!NewRuntime) return CurrentRoom->speed;
    const double fps = GameSpeed.GetFPS();
    return fps >= 0 && fps < 2147483647.0 ? int32_t(fps) : 0;
}

// The current room's world, or null after reporting why there is none.
CPhysicsWorld* CurrentWorld()
{
    if (CurrentRoom == nullptr) {
        ScriptErrorText(NoRoom);
        return nullptr;
    }
    if (CurrentRoom->physicsWorld == nullptr) ScriptErrorText("The current room does not have a physics world representation");
    return CurrentRoom->physicsWorld;
}

// An existing world keeps its bodies at their metre positions, so a new scale moves them on screen.
void F_PhysicsWorldCreate(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CurrentRoom == nullptr) {
        ScriptErrorText(NoRoom);
        return;
    }
    const float scale = ArgFloat(args, 0);
    const int32_t speed = CurrentUpdateSpeed();
    if (CPhysicsWorld* world = CurrentRoom->physicsWorld) {
        world->pixelsToMetres = scale;
        world->updateRate = speed;
        return;
    }
    CurrentRoom->physicsWorld = new CPhysicsWorld(scale, speed);
}

void F_PhysicsWorldGravity(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = CurrentWorld()) world->SetGravity(ArgFloat(args, 0), ArgFloat(args, 1));
}

// Stored as given: the step runs at most CPhysicsWorld::MaxSubSteps a frame whatever it is.
void F_PhysicsWorldUpdateSpeed(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = CurrentWorld()) world->updateRate = ArgInt32(args, 0);
}

void F_PhysicsWorldUpdateIterations(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CPhysicsWorld* world = CurrentWorld()) world->iterations = ArgInt32(args, 0);
}

void F_PhysicsPauseEnable(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CurrentRoom == nullptr || CurrentRoom->physicsWorld == nullptr) {
        ScriptErrorText("physics_pause_enable() The current room does not have a physics world representation");
        return;
    }
    CurrentRoom->physicsWorld->paused = ArgBool(args, 0);
}

}  // namespace

void PhysicsWorld_RegisterBuiltins()
{
    Builtin_Register("physics_world_create", F_PhysicsWorldCreate, 1);
    Builtin_Register("physics_world_gravity", F_PhysicsWorldGravity, 2);
    Builtin_Register("physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1);
    Builtin_Register("physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1);
    Builtin_Register("physics_pause_enable", F_PhysicsPauseEnable, 1);
}
