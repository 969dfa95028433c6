// The key chip in the robot's maze: the robot takes it on reaching its cell, for good.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

// 1 if (place_meeting(x, y, obj_robot)) {
// 2     instance_destroy();
// 3     obj_robot.has_key = true;
// 4 }
RValue* vsl_Object_obj_maze_key_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_maze_key_Step_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    if (!RValueToBool(CallB(self, other, locals[0], fn_place_meeting, VarValue(self, var_x), VarValue(self, var_y),
                            RValue_Real(ObjectIndex_Robot)))) {
        return result;
    }
    frame.SetLine(2);
    CallB(self, other, locals[0], fn_instance_destroy);
    frame.SetLine(3);
    RValue truth = Bool(true);
    Variable_WriteOnTarget(ObjectIndex_Robot, var_has_key.id, ArrayIndex_None, &truth);
    return result;
}
