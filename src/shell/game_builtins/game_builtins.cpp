/*
 * Registers the game module's builtins by calling each family's own registration function; a new
 * family needs its call added here.
 */
#include "shell/game_builtins/game_builtins.h"

#include "motion/geometry/point_rectangle_tests.h"
#include "shell/game_builtins/game_builtin_support.h"

void GameBuiltins_Register()
{
    MotionBuiltins_Register();
    CollisionBuiltins_Register();
    InstanceBuiltins_Register();
    RoomBuiltins_Register();
    GeometryTests_RegisterBuiltins();
    PathBuiltins_Register();
    GridBuiltins_Register();
    PlannerBuiltins_Register();
}
