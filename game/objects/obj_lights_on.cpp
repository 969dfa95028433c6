// The trigger pads, one per puzzle. The first, before the light panel's door, tells the player
// how to work the switches; the second, inside the computer room, restores the power (the
// darkness, the beacon and the fog end) and explains the computer. Each speaks once.
#include "game/objects/objects.h"

#include "game/dialogue_texts.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"

namespace {

const RValue puzzle1 = ConstString("puzzle1");
const RValue puzzle2 = ConstString("puzzle2");
const RValue unlockThisDoor = ConstString(dialogue::UnlockThisDoor);
const RValue powerIsBack = ConstString(dialogue::PowerIsBack);
const RValue securityReset = ConstString(dialogue::SecurityReset);
const RValue programOrla = ConstString(dialogue::ProgramOrla);
const RValue haltWithTheKey = ConstString(dialogue::HaltWithTheKey);
const RValue robotMoves = ConstString(dialogue::RobotMoves);
const RValue resetButtons = ConstString(dialogue::ResetButtons);
const RValue goodLuck = ConstString(dialogue::GoodLuck);

constexpr int32_t Portrait = 9;

// show_dialog(9, _text_pages);
void ShowPages(KWObjectBase* self, KWObjectBase* other, RValue* pages, RValue* portrait, RValue* scratch)
{
    *portrait = RValue_Real(Portrait);
    Var(self, var_text_pages, pages);
    RValue* arguments[] = {portrait, pages};
    vsl_Script_show_dialog(self, other, scratch, 2, arguments);
}

}  // namespace

// 1 has_run0 = false;
// 2 has_run1 = false;
RValue* vsl_Object_obj_lights_on_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_lights_on_Create_0", self);
    frame.SetLine(1);
    SetVar(self, var_has_run0, Bool(false));
    frame.SetLine(2);
    SetVar(self, var_has_run1, Bool(false));
    return result;
}

// 1  if (place_meeting(x, y, obj_tripp)) {
// 2      if (!has_run0 && pad_name == "puzzle1") {
// 3          has_run0 = true;
// 4          _text_pages = ["You need to unlock this door.  Use the 'E' button ... to unlock the door."];
// 5          show_dialog(9, _text_pages);
// 6      }
// 7      if (!has_run1 && pad_name == "puzzle2") {
// 8          obj_emergency_light.draw_dark = false;
// 9          obj_emergency_light.light_enabled = false;
// 10         obj_shroud.fog_on = false;
// 11         _text_pages = ["Looks like power has been restored!", ... "Good luck!"];
// 12         show_dialog(9, _text_pages);
// 13         has_run1 = true;
// 14     }
// 15 }
RValue* vsl_Object_obj_lights_on_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_lights_on_Step_0", self);
    CompiledLocals<4> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    frame.SetLine(1);
    Var(self, var_x, b);
    Var(self, var_y, c);
    if (!RValueToBool(CallB(self, other, a, fn_place_meeting, *b, *c, RValue_Real(ObjectIndex_Player)))) return result;
    frame.SetLine(2);
    if (!RValueToBool(Var(self, var_has_run0, a)) && Equal(Var(self, var_pad_name, b), &puzzle1)) {
        frame.SetLine(3);
        SetVar(self, var_has_run0, Bool(true));
        frame.SetLine(4);
        SetVarValue(self, var_text_pages, CallB(self, other, a, fn_NewVSLArray, unlockThisDoor));
        frame.SetLine(5);
        ShowPages(self, other, a, b, c);
    }
    frame.SetLine(7);
    if (!RValueToBool(Var(self, var_has_run1, a)) && Equal(Var(self, var_pad_name, b), &puzzle2)) {
        RValue off = Bool(false);
        frame.SetLine(8);
        Variable_WriteOnTarget(ObjectIndex_EmergencyLight, var_draw_dark.id, ArrayIndex_None, &off);
        frame.SetLine(9);
        Variable_WriteOnTarget(ObjectIndex_EmergencyLight, var_light_enabled.id, ArrayIndex_None, &off);
        frame.SetLine(10);
        Variable_WriteOnTarget(ObjectIndex_Shroud, var_fog_on.id, ArrayIndex_None, &off);
        frame.SetLine(11);
        SetVarValue(self, var_text_pages,
                    CallB(self, other, a, fn_NewVSLArray, powerIsBack, securityReset, programOrla, haltWithTheKey, robotMoves,
                          resetButtons, goodLuck));
        frame.SetLine(12);
        ShowPages(self, other, a, b, c);
        frame.SetLine(13);
        SetVar(self, var_has_run1, Bool(true));
    }
    return result;
}
