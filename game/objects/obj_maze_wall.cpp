// A block of the robot's maze: what the robot's forward step tests for.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

// 1 depth = obj_tripp.depth + 1;
RValue* vsl_Object_obj_maze_wall_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_maze_wall_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    Control_DrawBehind(self, ObjectIndex_Player, locals[0]);
    return result;
}
