// The tall props the player walks in front of and behind: the mascot, the server rack and the tool
// chest. Each stands in front of the player while its foot line is at or below the player's y, and
// behind it otherwise; the new depth applies from the next frame's draw.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

// 1 if (y + foot >= obj_tripp.y) depth = obj_tripp.depth - 1;
// 2 else depth = obj_tripp.depth + 1;
// 3 draw_self();
void DrawByFootLine(const char* name, int32_t foot, KWObjectBase* self, KWObjectBase* other)
{
    CompiledFrame frame(name, self);
    CompiledLocals<3> locals;
    RValue* a = locals[0];
    RValue* footLine = locals[1];
    RValue* playerY = locals[2];
    frame.SetLine(1);
    Var(self, var_y, footLine);
    RValueAddAssignInt(footLine, foot);
    ObjVar(ObjectIndex_Player, var_y, playerY);
    const bool inFront = !Less(footLine, playerY);
    if (!inFront) frame.SetLine(2);
    RValueAddAssignInt(ObjVar(ObjectIndex_Player, var_depth, a), inFront ? -1 : 1);
    Variable_WriteBySlot(self, var_depth.id, ArrayIndex_None, a);
    frame.SetLine(3);
    CallB(self, other, a, fn_draw_self);
}

}  // namespace

RValue* vsl_Object_obj_tumbleroot_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    DrawByFootLine("vsl_Object_obj_tumbleroot_Draw_0", 10, self, other);
    return result;
}

RValue* vsl_Object_obj_server_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    DrawByFootLine("vsl_Object_obj_server_Draw_0", 35, self, other);
    return result;
}

RValue* vsl_Object_obj_toolchest_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    DrawByFootLine("vsl_Object_obj_toolchest_Draw_0", 35, self, other);
    return result;
}
