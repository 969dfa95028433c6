// The right button: moves the tape computer's head one cell right (the strip one cell left) while
// no program runs and the tape stands still.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t ActiveSprite = 49;
constexpr int32_t RunningSprite = 14;
constexpr int32_t IdleSprite = 61;

}  // namespace

// 1 depth = obj_tripp.depth + 1;
RValue* vsl_Object_obj_button_right_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_button_right_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    Control_DrawBehind(self, ObjectIndex_Player, locals[0]);
    return result;
}

// 1 if (distance_to_object(obj_tripp) < 1 && !obj_run.running) {
// 2     sprite_index = 49;
// 3     if (keyboard_check_pressed(ord("E"))) {
// 4         audio_play_sound(12, 1, false);
// 5         if (obj_program_tape.move_tape_dir == 0) obj_program_tape.move_tape_dir = -1;
// 6     }
// 7 } else if (obj_run.running) sprite_index = 14;
// 8 else sprite_index = 61;
// 9 draw_self();
RValue* vsl_Object_obj_button_right_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_button_right_Draw_0", self);
    Control_DrawTapeButton(frame, self, other, {ActiveSprite, RunningSprite, IdleSprite}, -1);
    return result;
}
