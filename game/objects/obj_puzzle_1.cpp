// The light panel's frame: scenery drawn behind the switches, which take their depth from it.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/statements.h"

// 1 depth = 335;
RValue* vsl_Object_obj_puzzle_1_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_puzzle_1_Create_0", self);
    frame.SetLine(1);
    RValue depth = RValue_Real(335);
    Variable_WriteBySlot(self, var_depth.id, ArrayIndex_None, &depth);
    return result;
}
