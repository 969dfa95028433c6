// A lamp of the light panel, red or green; a switch marks it, and it inverts in its next step,
// once however many switches marked it.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "shell/events/event_dispatch.h"

namespace {

constexpr int32_t RedSprite = 47;
constexpr int32_t GreenSprite = 16;

const RValue createRed = ConstString("red");
const RValue stepRed = ConstString("red");
const RValue stepGreen = ConstString("green");
const RValue drawRed = ConstString("red");

}  // namespace

// 1 event_inherited();
// 2 light_number = 0;
// 3 do_invert = false;
RValue* vsl_Object_obj_binary_light_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_binary_light_PreCreate_0", self);
    frame.SetLine(1);
    Event_PerformInherited(self, other);
    frame.SetLine(2);
    SetVar(self, var_light_number, RValue_Real(0));
    frame.SetLine(3);
    SetVar(self, var_do_invert, Bool(false));
    return result;
}

// 1 depth = obj_tripp.depth + 1;
// 2 state = "red";
RValue* vsl_Object_obj_binary_light_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_binary_light_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    Control_DrawBehind(self, ObjectIndex_Player, locals[0]);
    frame.SetLine(2);
    SetVarValue(self, var_state, &createRed);
    return result;
}

// 1 if (do_invert) {
// 2     if (state == "red") state = "green";
// 3     else state = "red";
// 4     do_invert = false;
// 5 }
RValue* vsl_Object_obj_binary_light_Step_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_binary_light_Step_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    if (!RValueToBool(Var(self, var_do_invert, locals[0]))) return result;
    frame.SetLine(2);
    if (Equal(Var(self, var_state, locals[0]), &stepRed)) {
        SetVarValue(self, var_state, &stepGreen);
    } else {
        frame.SetLine(3);
        SetVarValue(self, var_state, &stepRed);
    }
    frame.SetLine(4);
    SetVar(self, var_do_invert, Bool(false));
    return result;
}

// 1 if (state == "red") sprite_index = 47;
// 2 else sprite_index = 16;
// 3 draw_self();
RValue* vsl_Object_obj_binary_light_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_binary_light_Draw_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    const int32_t sprite = Equal(Var(self, var_state, locals[0]), &drawRed) ? RedSprite : GreenSprite;
    frame.SetLine(3);
    Control_Show(self, other, sprite, locals[0]);
    return result;
}
