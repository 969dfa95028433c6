// The run button and the tape computer's interpreter: a fixed table reads the tape two cells at
// a time, each pair one robot instruction (00 halt, 01 right, 10 left, 11 forward), one
// transition a step at most, at least 50 steps apart and never while the tape moves.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/controls.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t LabRoom = 4;
constexpr int32_t HeadCell = 9;
constexpr int32_t PauseSteps = 50;
constexpr int32_t ActiveSprite = 38;
constexpr int32_t RunningSprite = 40;
constexpr int32_t IdleSprite = 71;

const RValue createRight = ConstString("R");
const RValue createNone = ConstString("NONE");
const RValue createStay = ConstString("-");
const RValue createHalt = ConstString("HALT");
const RValue createLeft = ConstString("L");
const RValue createForward = ConstString("FWD");

const RValue stepNone = ConstString("NONE");
const RValue stepRight = ConstString("R");
const RValue stepLeft = ConstString("L");
const RValue stepHalt = ConstString("HALT");

// One row of the transition table: state and symbol read, then head move, robot action, next
// state.
struct Transition {
    int32_t state, symbol;
    const RValue* head;
    const RValue* action;
    RValue next;
};

}  // namespace

// 1  depth = obj_tripp.depth + 1;
// 2  cur_state = 1;
// 3  running = false;
// 4  paused = false;
// 5  if (room == 4) {
// 6      state_table[1][0][0] = "R";   state_table[1][0][1] = "NONE"; state_table[1][0][2] = 2;
// 7      state_table[1][1][0] = "R";   state_table[1][1][1] = "NONE"; state_table[1][1][2] = 3;
// 8      state_table[2][0][0] = "-";   state_table[2][0][1] = "NONE"; state_table[2][0][2] = "HALT";
// 9      state_table[2][1][0] = "R";   state_table[2][1][1] = "R";    state_table[2][1][2] = 1;
// 10     state_table[3][0][0] = "R";   state_table[3][0][1] = "L";    state_table[3][0][2] = 1;
// 11     state_table[3][1][0] = "R";   state_table[3][1][1] = "FWD";  state_table[3][1][2] = 1;
// 12 }
RValue* vsl_Object_obj_run_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_run_Create_0", self);
    CompiledLocals<1> locals;
    frame.SetLine(1);
    Control_DrawBehind(self, ObjectIndex_Player, locals[0]);
    frame.SetLine(2);
    SetVar(self, var_cur_state, RValue_Real(1));
    frame.SetLine(3);
    SetVar(self, var_running, Bool(false));
    frame.SetLine(4);
    SetVar(self, var_paused, Bool(false));
    frame.SetLine(5);
    const RValue labRoom = RValue_Real(LabRoom);
    if (!Equal(RoomVar(self, var_room, locals[0]), &labRoom)) return result;
    const Transition table[] = {
        {1, 0, &createRight, &createNone, RValue_Real(2)}, {1, 1, &createRight, &createNone, RValue_Real(3)},
        {2, 0, &createStay, &createNone, createHalt},      {2, 1, &createRight, &createRight, RValue_Real(1)},
        {3, 0, &createRight, &createLeft, RValue_Real(1)}, {3, 1, &createRight, &createForward, RValue_Real(1)},
    };
    int32_t line = 6;
    for (const Transition& row : table) {
        frame.SetLine(line++);
        SetVarElement(self, var_state_table, {row.state, row.symbol, 0}, row.head);
        SetVarElement(self, var_state_table, {row.state, row.symbol, 1}, row.action);
        SetVarElement(self, var_state_table, {row.state, row.symbol, 2}, &row.next);
    }
    return result;
}

// 1 paused = false;
RValue* vsl_Object_obj_run_Alarm_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_run_Alarm_0", self);
    frame.SetLine(1);
    SetVar(self, var_paused, Bool(false));
    return result;
}

// 1  if (!running || paused) exit;
// 2  if (obj_program_tape.move_tape_dir != 0) exit;
// 3  var symbol = obj_program_tape.tape_values[9];
// 4  obj_arrow.cur_value = symbol;
// 5  obj_arrow.cur_state = cur_state;
// 6  var head = state_table[cur_state][symbol][0];
// 7  var action = state_table[cur_state][symbol][1];
// 8  var next = state_table[cur_state][symbol][2];
// 9  if (action != "NONE") {
// 10     obj_robot.do_move = true;
// 11     obj_robot.move_description = action;
// 12 }
// 13 if (head == "R") obj_program_tape.move_tape_dir = -1;
// 14 if (head == "L") obj_program_tape.move_tape_dir = 1;
// 15 if (next == "HALT") running = false;
// 16 else {
// 17     cur_state = next;
// 18     paused = true;
// 19     alarm[0] = 50;
// 20 }
RValue* vsl_Object_obj_run_Step_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_run_Step_0", self);
    CompiledLocals<6> locals;
    RValue* a = locals[0];
    RValue* symbol = locals[1];
    RValue* state = locals[2];
    RValue* head = locals[3];
    RValue* action = locals[4];
    RValue* next = locals[5];
    const RValue zero = RValue_Real(0);
    frame.SetLine(1);
    if (!RValueToBool(Var(self, var_running, a)) || RValueToBool(Var(self, var_paused, a))) return result;
    frame.SetLine(2);
    if (!Equal(ObjVar(ObjectIndex_ProgramTape, var_move_tape_dir, a), &zero)) return result;
    frame.SetLine(3);
    ObjVar(ObjectIndex_ProgramTape, var_tape_values, symbol, HeadCell);
    frame.SetLine(4);
    Variable_WriteOnTarget(ObjectIndex_Arrow, var_cur_value.id, ArrayIndex_None, symbol);
    frame.SetLine(5);
    Variable_WriteOnTarget(ObjectIndex_Arrow, var_cur_state.id, ArrayIndex_None, Var(self, var_cur_state, state));
    // state_table[cur_state][symbol][field] into `out`.
    const auto cell = [&](int32_t field, RValue* out) {
        CompiledLocals<3> steps;
        const RValue at = RValue_Real(field);
        Element(Element(Element(Var(self, var_state_table, steps[0]), state, steps[1]), symbol, steps[2]), &at, out);
    };
    frame.SetLine(6);
    cell(0, head);
    frame.SetLine(7);
    cell(1, action);
    frame.SetLine(8);
    cell(2, next);
    frame.SetLine(9);
    if (!Equal(action, &stepNone)) {
        frame.SetLine(10);
        RValue truth = Bool(true);
        Variable_WriteOnTarget(ObjectIndex_Robot, var_do_move.id, ArrayIndex_None, &truth);
        frame.SetLine(11);
        Variable_WriteOnTarget(ObjectIndex_Robot, var_move_description.id, ArrayIndex_None, action);
    }
    frame.SetLine(13);
    RValue left = RValue_Real(-1);
    if (Equal(head, &stepRight)) Variable_WriteOnTarget(ObjectIndex_ProgramTape, var_move_tape_dir.id, ArrayIndex_None, &left);
    frame.SetLine(14);
    RValue right = RValue_Real(1);
    if (Equal(head, &stepLeft)) Variable_WriteOnTarget(ObjectIndex_ProgramTape, var_move_tape_dir.id, ArrayIndex_None, &right);
    frame.SetLine(15);
    // Next states are numbers but for "HALT", and the runtime reports a number compared with a
    // text that reads as none, which would end the game at the first transition.
    if (RValueKind(next) == ValueKind_String && Equal(next, &stepHalt)) {
        SetVar(self, var_running, Bool(false));
        return result;
    }
    frame.SetLine(17);
    SetVarValue(self, var_cur_state, next);
    frame.SetLine(18);
    SetVar(self, var_paused, Bool(true));
    frame.SetLine(19);
    RValue pause = RValue_Real(PauseSteps);
    Variable_WriteBySlot(self, var_alarm.id, 0, &pause);
    return result;
}

// 1 if (distance_to_object(obj_tripp) < 1 && !running) {
// 2     sprite_index = 38;
// 3     if (keyboard_check_pressed(ord("E"))) {
// 4         audio_play_sound(12, 1, false);
// 5         running = true;
// 6         sprite_index = 40;
// 7     }
// 8 } else if (running) sprite_index = 40;
// 9 else sprite_index = 71;
// 10 draw_self();
RValue* vsl_Object_obj_run_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_run_Draw_0", self);
    CompiledLocals<1> locals;
    RValue* a = locals[0];
    int32_t sprite = IdleSprite;
    frame.SetLine(1);
    if (Control_InReach(self, other, a) && !RValueToBool(Var(self, var_running, a))) {
        sprite = ActiveSprite;
        frame.SetLine(3);
        if (Control_Pressed(self, other, a)) {
            frame.SetLine(5);
            SetVar(self, var_running, Bool(true));
            sprite = RunningSprite;
        }
    } else if (RValueToBool(Var(self, var_running, a))) {
        frame.SetLine(8);
        sprite = RunningSprite;
    }
    frame.SetLine(10);
    Control_Show(self, other, sprite, a);
    return result;
}
