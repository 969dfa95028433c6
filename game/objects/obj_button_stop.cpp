// The stop button: lights up whenever the player can reach it, and a press stops a running
// program where it stands; the machine keeps its state, and a tape move under way finishes.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t ActiveSprite = 66;
constexpr int32_t IdleSprite = 63;

}  // namespace

// 1 depth = obj_tripp.depth + 1;
RValue* vsl_Object_obj_button_stop_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_button_stop_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    Control_DrawBehind(self, ObjectIndex_Player, locals[0]);
    return result;
}

// 1  if (distance_to_object(obj_tripp) < 1) {
// 2      sprite_index = 66;
// 3      if (keyboard_check_pressed(ord("E"))) {
// 4          audio_play_sound(12, 1, false);
// 5          if (obj_run.running) {
// 6              obj_run.running = false;
// 7              obj_run.paused = false;
// 8          }
// 9      }
// 10 } else sprite_index = 63;
// 11 draw_self();
RValue* vsl_Object_obj_button_stop_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_button_stop_Draw_0", self);
    CompiledLocals<1> locals;
    RValue* a = locals[0];
    int32_t sprite = IdleSprite;
    frame.SetLine(1);
    if (Control_InReach(self, other, a)) {
        sprite = ActiveSprite;
        frame.SetLine(3);
        if (Control_Pressed(self, other, a)) {
            frame.SetLine(5);
            if (Control_ProgramRunning(a)) {
                RValue falsehood = Bool(false);
                frame.SetLine(6);
                Variable_WriteOnTarget(ObjectIndex_Run, var_running.id, ArrayIndex_None, &falsehood);
                frame.SetLine(7);
                Variable_WriteOnTarget(ObjectIndex_Run, var_paused.id, ArrayIndex_None, &falsehood);
            }
        }
    }
    frame.SetLine(11);
    Control_Show(self, other, sprite, a);
    return result;
}
