// The two reset buttons, which work at any time: "state" puts the machine back in state 1, stops
// it and returns the robot to its start facing down (its key stays with it); "tape" clears the
// tape at once, abandoning a move under way.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t ActiveSprite = 83;
constexpr int32_t IdleSprite = 75;

const RValue stateReset = ConstString("state");
const RValue tapeReset = ConstString("tape");

void Write(int32_t object, const LinkRecord& record, RValue value)
{
    Variable_WriteOnTarget(object, record.id, ArrayIndex_None, &value);
}

// with (obj_robot) { x = orig_x; y = orig_y; image_angle = 0; }
void ReturnTheRobot(KWObjectBase* self, KWObjectBase* other)
{
    CompiledLocals<1> locals;
    for (With with(self, other, ObjectIndex_Robot); with.Visiting(); with.Next()) {
        Variable_WriteBySlot(self, var_x.id, ArrayIndex_None, Var(self, var_orig_x, locals[0]));
        Variable_WriteBySlot(self, var_y.id, ArrayIndex_None, Var(self, var_orig_y, locals[0]));
        RValue facing = RValue_Real(0);
        Variable_WriteBySlot(self, var_image_angle.id, ArrayIndex_None, &facing);
    }
}

// with (obj_program_tape) array_copy(to, 0, default_values, 0, array_length(default_values));
void ClearTape(KWObjectBase* self, KWObjectBase* other, const LinkRecord& to)
{
    CompiledLocals<4> locals;
    for (With with(self, other, ObjectIndex_ProgramTape); with.Visiting(); with.Next()) {
        CallB(self, other, locals[3], fn_array_length, *Var(self, var_default_values, locals[1]));
        CallB(self, other, locals[2], fn_array_copy, *Var(self, to, locals[0]), RValue_Real(0), *locals[1], RValue_Real(0),
              *locals[3]);
    }
}

}  // namespace

// 1 depth = obj_tripp.depth + 1;
RValue* vsl_Object_obj_reset_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_reset_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    Control_DrawBehind(self, ObjectIndex_Player, locals[0]);
    return result;
}

// 1  if (distance_to_object(obj_tripp) < 1) {
// 2      sprite_index = 83;
// 3      if (keyboard_check_pressed(ord("E"))) {
// 4          audio_play_sound(12, 1, false);
// 5          if (reset_type == "state") {
// 6              obj_run.cur_state = 1; obj_run.running = false; obj_run.paused = false;
// 7              with (obj_robot) { x = orig_x; y = orig_y; image_angle = 0; }
// 8              obj_arrow.cur_state = 1; obj_arrow.cur_value = 0;
// 9          } else if (reset_type == "tape") {
// 10             obj_program_tape.move_counter = 0; obj_program_tape.move_tape_dir = 0;
// 11             with (obj_program_tape) array_copy(tape_values, 0, default_values, 0, array_length(default_values));
// 12             with (obj_program_tape) array_copy(prev_tape_values, 0, default_values, 0, array_length(default_values));
// 13         }
// 14     }
// 15 } else sprite_index = 75;
// 16 draw_self();
RValue* vsl_Object_obj_reset_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_reset_Draw_0", self);
    CompiledLocals<1> locals;
    RValue* a = locals[0];
    int32_t sprite = IdleSprite;
    frame.SetLine(1);
    if (Control_InReach(self, other, a)) {
        sprite = ActiveSprite;
        frame.SetLine(3);
        if (Control_Pressed(self, other, a)) {
            frame.SetLine(5);
            if (Equal(Var(self, var_reset_type, a), &stateReset)) {
                frame.SetLine(6);
                Write(ObjectIndex_Run, var_cur_state, RValue_Real(1));
                Write(ObjectIndex_Run, var_running, Bool(false));
                Write(ObjectIndex_Run, var_paused, Bool(false));
                frame.SetLine(7);
                ReturnTheRobot(self, other);
                frame.SetLine(8);
                Write(ObjectIndex_Arrow, var_cur_state, RValue_Real(1));
                Write(ObjectIndex_Arrow, var_cur_value, RValue_Real(0));
            } else if (frame.SetLine(9), Equal(a, &tapeReset)) {
                frame.SetLine(10);
                Write(ObjectIndex_ProgramTape, var_move_counter, RValue_Real(0));
                Write(ObjectIndex_ProgramTape, var_move_tape_dir, RValue_Real(0));
                frame.SetLine(11);
                ClearTape(self, other, var_tape_values);
                frame.SetLine(12);
                ClearTape(self, other, var_prev_tape_values);
            }
        }
    }
    frame.SetLine(16);
    Control_Show(self, other, sprite, a);
    return result;
}
