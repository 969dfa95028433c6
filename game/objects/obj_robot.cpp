// The robot the tape program steers: it carries out one waiting instruction a step, turning a
// quarter to its own left or right, or driving one 16-pixel cell forward unless a maze wall
// stands in that cell.
#include "game/objects/objects.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t TurnSound = 9;
constexpr int32_t ForwardSound = 26;
constexpr int32_t BlockedSound = 20;
constexpr int32_t Cell = 16;

const RValue createNone = ConstString("NONE");
const RValue stepLeft = ConstString("L");
const RValue stepRight = ConstString("R");
const RValue stepForward = ConstString("FWD");

void SetBuiltin(KWObjectBase* self, const LinkRecord& record, double value)
{
    RValue number = RValue_Real(value);
    Variable_WriteBySlot(self, record.id, ArrayIndex_None, &number);
}

// The facing after a turn, from each of 0, 90, 180 and 270; an angle that is none of them
// stays.
void Turn(KWObjectBase* self, const int32_t (&after)[4], RValue* angle)
{
    Var(self, var_image_angle, angle);
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        const RValue facing = RValue_Real(quarter * 90);
        if (!Equal(angle, &facing)) continue;
        return SetBuiltin(self, var_image_angle, after[quarter]);
    }
}

void PlaySound(KWObjectBase* self, KWObjectBase* other, int32_t sound, RValue* scratch)
{
    CallB(self, other, scratch, fn_audio_play_sound, RValue_Real(sound), RValue_Real(1), Bool(false));
}

}  // namespace

// 1 do_move = false;
// 2 move_description = "NONE";
// 3 has_key = false;
// 4 orig_x = x;
// 5 orig_y = y;
RValue* vsl_Object_obj_robot_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_robot_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    SetVar(self, var_do_move, Bool(false));
    frame.SetLine(2);
    SetVarValue(self, var_move_description, &createNone);
    frame.SetLine(3);
    SetVar(self, var_has_key, Bool(false));
    frame.SetLine(4);
    SetVarValue(self, var_orig_x, Var(self, var_x, locals[0]));
    frame.SetLine(5);
    SetVarValue(self, var_orig_y, Var(self, var_y, locals[0]));
    return result;
}

// 1  if (!do_move) exit;
// 2  do_move = false;
// 3  if (move_description == "L") {
// 4      audio_play_sound(9, 1, false);
// 5      switch (image_angle) { case 0: image_angle = 90; break; case 90: image_angle = 180; break;
// 6                             case 180: image_angle = 270; break; case 270: image_angle = 0; break; }
// 7  }
// 8  if (move_description == "R") {
// 9      audio_play_sound(9, 1, false);
// 10     switch (image_angle) { case 0: image_angle = 270; break; case 90: image_angle = 0; break;
// 11                            case 180: image_angle = 90; break; case 270: image_angle = 180; break; }
// 12 }
// 13 if (move_description == "FWD") {
// 14     var blocked = false;
// 15     audio_play_sound(26, 1, false);
// 16     switch (image_angle) {
// 17         case 0:   if (place_meeting(x, y + 16, obj_maze_wall)) blocked = true; else y += 16; break;
// 18         case 90:  if (place_meeting(x + 16, y, obj_maze_wall)) blocked = true; else x += 16; break;
// 19         case 180: if (place_meeting(x, y - 16, obj_maze_wall)) blocked = true; else y -= 16; break;
// 20         case 270: if (place_meeting(x - 16, y, obj_maze_wall)) blocked = true; else x -= 16; break;
// 21     }
// 22     if (blocked) audio_play_sound(20, 1, false);
// 23 }
RValue* vsl_Object_obj_robot_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_robot_Step_0", self);
    CompiledLocals<4> locals;
    RValue* a = locals[0];
    RValue* description = locals[1];
    RValue* x = locals[2];
    RValue* y = locals[3];
    frame.SetLine(1);
    if (!RValueToBool(Var(self, var_do_move, a))) return result;
    frame.SetLine(2);
    SetVar(self, var_do_move, Bool(false));
    frame.SetLine(3);
    if (Equal(Var(self, var_move_description, description), &stepLeft)) {
        frame.SetLine(4);
        PlaySound(self, other, TurnSound, a);
        frame.SetLine(5);
        Turn(self, {90, 180, 270, 0}, a);
    }
    frame.SetLine(8);
    if (Equal(Var(self, var_move_description, description), &stepRight)) {
        frame.SetLine(9);
        PlaySound(self, other, TurnSound, a);
        frame.SetLine(10);
        Turn(self, {270, 0, 90, 180}, a);
    }
    frame.SetLine(13);
    if (!Equal(Var(self, var_move_description, description), &stepForward)) return result;
    frame.SetLine(14);
    bool blocked = false;
    frame.SetLine(15);
    PlaySound(self, other, ForwardSound, a);
    frame.SetLine(16);
    // The step of each facing: down, right, up, left.
    constexpr int32_t steps[4][2] = {{0, Cell}, {Cell, 0}, {0, -Cell}, {-Cell, 0}};
    Var(self, var_image_angle, a);
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        const RValue facing = RValue_Real(quarter * 90);
        if (!Equal(a, &facing)) continue;
        frame.SetLine(17 + quarter);
        RValueAddAssignInt(Var(self, var_x, x), steps[quarter][0]);
        RValueAddAssignInt(Var(self, var_y, y), steps[quarter][1]);
        if (RValueToBool(CallB(self, other, a, fn_place_meeting, *x, *y, RValue_Real(ObjectIndex_MazeWall)))) {
            blocked = true;
        } else {
            Variable_WriteBySlot(self, var_x.id, ArrayIndex_None, x);
            Variable_WriteBySlot(self, var_y.id, ArrayIndex_None, y);
        }
        break;
    }
    frame.SetLine(22);
    if (blocked) PlaySound(self, other, BlockedSound, a);
    return result;
}
