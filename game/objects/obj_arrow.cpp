// The red arrow beside the state table: it stands on the row of the transition being run, one
// of six rows 10 pixels apart in the order (1,0), (1,1), (2,0), (2,1), (3,0), (3,1) of state and
// symbol read. It leaves the draw colour red for what is drawn after it.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/statements.h"

namespace {

constexpr int32_t Red = 255;

}  // namespace

// 1 cur_state = 1;
// 2 cur_value = 0;
// 3 orig_x = x;
// 4 orig_y = y;
RValue* vsl_Object_obj_arrow_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_arrow_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    SetVar(self, var_cur_state, RValue_Real(1));
    frame.SetLine(2);
    SetVar(self, var_cur_value, RValue_Real(0));
    frame.SetLine(3);
    SetVarValue(self, var_orig_x, Var(self, var_x, locals[0]));
    frame.SetLine(4);
    SetVarValue(self, var_orig_y, Var(self, var_y, locals[0]));
    return result;
}

// 1 y = orig_y + (cur_state - 1) * 20 + cur_value * 10;
RValue* vsl_Object_obj_arrow_Step_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_arrow_Step_0", self);
    CompiledLocals<3> locals;
    RValue* y = locals[0];
    RValue* state = locals[1];
    RValue* value = locals[2];
    frame.SetLine(1);
    const RValue twenty = RValue_Real(20);
    const RValue ten = RValue_Real(10);
    Var(self, var_orig_y, y);
    RValueMulAssign(RValueAddAssignInt(Var(self, var_cur_state, state), -1), &twenty);
    RValueAddAssign(y, state);
    RValueMulAssign(Var(self, var_cur_value, value), &ten);
    RValueAddAssign(y, value);
    Variable_WriteBySlot(self, var_y.id, ArrayIndex_None, y);
    return result;
}

// 1 draw_set_colour(255);
// 2 draw_self();
RValue* vsl_Object_obj_arrow_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_arrow_Draw_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    CallB(self, other, locals[0], fn_draw_set_colour, RValue_Real(Red));
    frame.SetLine(2);
    CallB(self, other, locals[0], fn_draw_self);
    return result;
}
