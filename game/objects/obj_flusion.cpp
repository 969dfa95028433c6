// The reactor in the laboratory: it stands just behind the player, whatever the player's depth.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

// 1 depth = obj_tripp.depth + 1;
RValue* vsl_Object_obj_flusion_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_flusion_Create_0", self);
    CompiledLocals<1> locals;
    RValue* depth = locals[0];
    frame.SetLine(1);
    RValueAddAssignInt(ObjVar(ObjectIndex_Player, var_depth, depth), 1);
    Variable_WriteBySlot(self, var_depth.id, ArrayIndex_None, depth);
    return result;
}
